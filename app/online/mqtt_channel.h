#pragma once
// The job's notification channel: MQTT 3.1.1 over a TLS WebSocket to the job's broker,
// one subscription at QoS 0, the service token as bearer authorization in the upgrade
// request. Built on Paho MQTT C (async). Paho calls back on its own thread; every event is
// handed to the thread that created the channel (the user-interface thread) and runs there
// when that thread processes events. Events of an earlier activation, and events that
// arrive after deactivate(), are dropped.
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

namespace tarvik::online {

struct MqttEndpoint {
  QString host;         // broker host name (no scheme, no path)
  int port = 443;
  QString path = QStringLiteral("/ws/mqtt");
  QString user;
  QString password;     // in memory only
  QString bearerToken;  // sent as "Authorization: Bearer ..." in the upgrade request
  QString caFile;       // CA certificates (PEM) trusted besides the system's; empty: the system's only
  QString clientId;     // empty: one is made up
  int keepAliveSeconds = 5;
};

// The channel's events, called on the creating thread.
struct MqttEvents {
  // The broker confirmed the connection (MQTT 3.1.1 has no reason code: 0 and "Success").
  std::function<void(int reasonCode, const QString& reasonName, bool sessionPresent)> connected;
  // The broker took the subscription with this packet id (its acknowledgement granted it).
  std::function<void(std::int32_t packetId)> subscribed;
  std::function<void(const QString& topic, const QString& text)> published;
  // The connection closed without deactivate() (MQTT 3.1.1: no reason code; 0).
  std::function<void(int reasonCode, const QString& reasonName, const QString& reason)> disconnected;
  // The connection could not be made or a request failed, a subscription the broker
  // refused among them.
  std::function<void(const QString& text)> error;
};

class MqttChannel {
 public:
  MqttChannel();
  ~MqttChannel();
  MqttChannel(const MqttChannel&) = delete;
  MqttChannel& operator=(const MqttChannel&) = delete;

  void setEvents(MqttEvents events);
  // Starts connecting (asynchronously). True when the connection request was accepted;
  // false with `errorText` set otherwise. A previous connection is closed first.
  bool activate(const MqttEndpoint& endpoint, QString* errorText = nullptr);
  // True between an accepted activate() and deactivate().
  bool isActive() const;
  // Sends a subscription at QoS 0; returns the request's packet id (> 0), or 0 when the
  // request could not be sent. The subscription holds only once `subscribed` reports it.
  std::int32_t subscribe(const QString& topic);
  // Closes the connection, waiting at most `waitMs` for it to close; drops later events.
  void deactivate(int waitMs = 1000);

  // The address handed to the client library: "wss://host:port/path".
  static QString serverUri(const MqttEndpoint& endpoint);

  struct Core;  // the state the client library's callbacks reach (mqtt_channel.cpp)

 private:
  std::shared_ptr<Core> core_;
};

}  // namespace tarvik::online
