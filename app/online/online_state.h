#pragma once
// The state of the online job that the windows and the REST client share: the job's id,
// name and article, the tool it was started for, the installation's id and the station
// name the service is told. One object holds it; code that can be handed
// the object takes it as a parameter, and onlineState() gives the process's one instance.
#include <QString>
#include <QStringList>
#include <QUuid>

namespace tarvik::online {

struct OnlineState {
  QString JobName;
  QString CurrentJobId;   // id of the current job at the service; empty: none
  QString JobArticleNo;   // article number of the job's tool
  QUuid JobToolGuid;      // host id of the job's tool; null for a new tool
  QUuid InstanceId;       // the installation's id, sent as "instanceId"
  QString StationName;    // the computer's name, sent as "instanceName"
};

// The process's one instance.
OnlineState& onlineState();

// A GUID as the service and the host write it: "{", 8-4-4-4-12 upper-case hexadecimal
// digits, "}".
QString guidText(const QUuid& id);

}  // namespace tarvik::online
