#include "online/ini_mirror.h"

#include <QDebug>
#include <utility>

#include "online/ini_file.h"

namespace tarvik::online {

IniMirror::IniMirror(QString path) : path_(std::move(path)), thread_([this] { run(); }) {}

IniMirror::~IniMirror() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void IniMirror::write(const QString& section, const QString& key, const QString& value) {
  {
    std::lock_guard lock(mutex_);
    pending_.push_back({section, key, value});
  }
  wake_.notify_one();
}

void IniMirror::flush() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return pending_.empty() && !writing_; });
}

void IniMirror::run() {
  std::unique_lock lock(mutex_);
  bool failureLogged = false;  // again only after a write that worked
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || !pending_.empty(); });
    if (pending_.empty()) return;  // the end, with nothing left to write
    std::deque<Value> batch = std::exchange(pending_, {});
    writing_ = true;
    lock.unlock();
    // Left to the system's cache, as the profile functions write. A failure loses these
    // values (the file stays as it was) and is logged once.
    QString error;
    auto doc = IniDocument::load(path_, &error);
    if (doc) {
      for (const Value& v : batch) doc->setValue(v.section, v.key, v.value);
      if (!doc->save(path_, false, &error, IniDocument::Flush::Cache)) doc.reset();
    }
    if (!doc && !failureLogged)
      qWarning("TarvikApp: %s not written (%s); its values are lost", qUtf8Printable(path_),
               qUtf8Printable(error));
    failureLogged = !doc;
    lock.lock();
    writing_ = false;
    if (pending_.empty()) idle_.notify_all();
  }
}

}  // namespace tarvik::online
