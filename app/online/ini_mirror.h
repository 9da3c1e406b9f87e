#pragma once
// An ini file that mirrors values for people who look (the client's "TarvikGroup.ini"),
// written by a thread of its own, so that no request of a job waits for the file. Values
// reach the file in the order given; values given while the thread writes go in together,
// with one rewrite of the file. A file that cannot be read or written loses the values
// (one log line), never the caller's work.
#include <QString>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace tarvik::online {

class IniMirror {
 public:
  explicit IniMirror(QString path);
  // Writes what is still pending first.
  ~IniMirror();
  IniMirror(const IniMirror&) = delete;
  IniMirror& operator=(const IniMirror&) = delete;

  const QString& path() const { return path_; }
  void write(const QString& section, const QString& key, const QString& value);
  // Returns when every value given so far is in the file (or was lost with it).
  void flush();

 private:
  struct Value {
    QString section, key, value;
  };
  void run();

  const QString path_;
  std::mutex mutex_;
  std::condition_variable wake_;  // values given, or the end
  std::condition_variable idle_;  // nothing pending, nothing being written
  std::deque<Value> pending_;
  bool writing_ = false;
  bool stop_ = false;
  std::thread thread_;  // last: starts when everything above is set up
};

}  // namespace tarvik::online
