/*
 * Runs one MQTT connection at a time through Paho's asynchronous client and carries its callbacks,
 * which arrive on Paho's thread, over to the application thread as queued calls. MqttChannel owns
 * a shared Core. Each activate() builds an MqttLink holding the strings Paho reads, the client
 * handle and a generation number, and passes that link as the callback context. deliver() holds
 * the Core only weakly and runs a handler only when the Core still exists and its generation still
 * matches the link's, so closing, reactivating or destroying the channel silences older events.
 * close() clears the generation, disconnects with a bounded wait and destroys the handle before
 * freeing the link.
 */
#include "online/mqtt_channel.h"

#include <MQTTAsync.h>
#include <openssl/x509.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QUuid>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>

namespace tarvik::online {

// What Paho's callbacks reach: one per activation, freed only after the client handle
// was destroyed (Paho calls nothing for a destroyed handle).
struct MqttLink {
  // Weak, so a queued event never keeps the Core alive after the channel is gone.
  std::weak_ptr<MqttChannel::Core> core;
  // Copied into every delivered call and compared with Core::generation when the call runs.
  std::uint64_t generation = 0;
  MQTTAsync client = nullptr;
  // Kept alive for the client library while the connection request runs.
  std::string uri, clientId, user, password, authorization, caFile, caPath;
  // The header list ends at the first null pair; activate() fills only the first entry, so the
  // second stays the terminator.
  MQTTAsync_nameValue headers[2] = {{nullptr, nullptr}, {nullptr, nullptr}};

  // These three are shared between close() on the caller's thread and markClosed() on Paho's
  // thread.
  std::mutex mutex;
  std::condition_variable closed;
  bool disconnectDone = false;
};

struct MqttChannel::Core : std::enable_shared_from_this<MqttChannel::Core> {
  MqttEvents events;
  std::uint64_t generation = 0;  // of the current activation; 0: none
  // Null while no activation exists; isActive() reads exactly this.
  std::unique_ptr<MqttLink> link;

  // Hands `call` to the thread of the application object; it runs there only while the
  // channel lives and the activation it belongs to is still the current one.
  static void deliver(MqttLink* link, std::function<void(Core&)> call) {
    // Without an application object there is no thread to hand the call to, so the event is
    // dropped.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    std::weak_ptr<Core> weak = link->core;
    const std::uint64_t generation = link->generation;
    QMetaObject::invokeMethod(
        app,
        [weak, generation, call = std::move(call)] {
          const std::shared_ptr<Core> core = weak.lock();
          if (!core || core->generation != generation) return;
          // Exceptions are caught so a failing handler is only logged and never escapes into Qt's
          // event loop.
          try {
            call(*core);
          } catch (const std::exception& e) {
            qWarning("TarvikApp: MQTT event handler failed: %s", e.what());
          } catch (...) {
            qWarning("TarvikApp: MQTT event handler failed");
          }
        },
        Qt::QueuedConnection);
  }

  void close(int waitMs) {
    // Clearing the generation first makes every call already queued for this link find a mismatch
    // and return.
    generation = 0;
    if (!link) return;
    // Moving the link out makes isActive() false at once, even while the disconnect is still
    // pending.
    std::unique_ptr<MqttLink> old = std::move(link);
    // A handle that is not connected, for example still connecting or already lost, is destroyed
    // without a disconnect request.
    if (MQTTAsync_isConnected(old->client)) {
      MQTTAsync_disconnectOptions opts = MQTTAsync_disconnectOptions_initializer;
      opts.timeout = waitMs;
      opts.context = old.get();
      opts.onSuccess = [](void* context, MQTTAsync_successData*) { markClosed(context); };
      opts.onFailure = [](void* context, MQTTAsync_failureData*) { markClosed(context); };
      if (MQTTAsync_disconnect(old->client, &opts) == MQTTASYNC_SUCCESS) {
        std::unique_lock lock(old->mutex);
        // The wait ends when markClosed sets the flag or after waitMs; a waitMs of 0 or less only
        // checks the flag once. If the request is refused, there is no wait.
        old->closed.wait_for(lock, std::chrono::milliseconds(waitMs > 0 ? waitMs : 0),
                             [&] { return old->disconnectDone; });
      }
    }
    // The handle is destroyed before `old` is freed at the end of the scope, so no callback can
    // reach a freed link.
    MQTTAsync_destroy(&old->client);
  }

  // Runs on Paho's thread for both outcomes; the flag is set under the mutex so the predicate in
  // close() sees it.
  static void markClosed(void* context) {
    auto* link = static_cast<MqttLink*>(context);
    {
      std::lock_guard lock(link->mutex);
      link->disconnectDone = true;
    }
    link->closed.notify_all();
  }
};

namespace {

// The system's folder of trusted certificates as OpenSSL finds it (SSL_CERT_DIR, else its
// built-in folder). The client library loads either its default paths or the ones given,
// so an extra CA file comes with this folder to keep the system's certificates trusted.
std::string systemCertificateFolder() {
  const char* env = std::getenv(X509_get_default_cert_dir_env());
  return env && *env ? std::string(env) : std::string(X509_get_default_cert_dir());
}

// failureText("connection failed", -1, nullptr) gives "connection failed (-1)"; a message "x"
// would append ": x".
QString failureText(const char* what, int code, const char* message) {
  QString text = QString::fromUtf8(what) + QStringLiteral(" (") + QString::number(code) + QStringLiteral(")");
  if (message && *message) text += QStringLiteral(": ") + QString::fromUtf8(message);
  return text;
}

void onConnectionLost(void* context, char* cause) {
  // The cause is copied before MQTTAsync_free because the queued call runs later.
  const QString reason = cause ? QString::fromUtf8(cause) : QString();
  if (cause) MQTTAsync_free(cause);
  MqttChannel::Core::deliver(static_cast<MqttLink*>(context), [reason](MqttChannel::Core& core) {
    if (core.events.disconnected) core.events.disconnected(0, QStringLiteral("Connection lost"), reason);
  });
}

int onMessageArrived(void* context, char* topicName, int topicLen, MQTTAsync_message* message) {
  // A topicLen of 0 means the topic is NUL-terminated. Topic and payload are copied before both
  // are freed, and returning 1 tells Paho the message was taken.
  const QString topic = topicLen > 0 ? QString::fromUtf8(topicName, topicLen) : QString::fromUtf8(topicName);
  const QString text = QString::fromUtf8(static_cast<const char*>(message->payload), message->payloadlen);
  MQTTAsync_freeMessage(&message);
  MQTTAsync_free(topicName);
  MqttChannel::Core::deliver(static_cast<MqttLink*>(context), [topic, text](MqttChannel::Core& core) {
    if (core.events.published) core.events.published(topic, text);
  });
  return 1;
}

void onConnectSuccess(void* context, MQTTAsync_successData* response) {
  // A missing response reports no session present.
  const bool sessionPresent = response && response->alt.connect.sessionPresent != 0;
  MqttChannel::Core::deliver(static_cast<MqttLink*>(context), [sessionPresent](MqttChannel::Core& core) {
    if (core.events.connected) core.events.connected(0, QStringLiteral("Success"), sessionPresent);
  });
}

void onConnectFailure(void* context, MQTTAsync_failureData* response) {
  const QString text = failureText("connection failed", response ? response->code : -1,
                                   response ? response->message : nullptr);
  MqttChannel::Core::deliver(static_cast<MqttLink*>(context), [text](MqttChannel::Core& core) {
    if (core.events.error) core.events.error(text);
  });
}

void onSubscribeSuccess(void* context, MQTTAsync_successData* response) {
  // The token of the subscribe request, so it matches what subscribe() returned; 0 when Paho gives
  // no response.
  const std::int32_t packetId = response ? response->token : 0;
  MqttChannel::Core::deliver(static_cast<MqttLink*>(context), [packetId](MqttChannel::Core& core) {
    if (core.events.subscribed) core.events.subscribed(packetId);
  });
}

// Also a subscription the broker refused (its acknowledgement says 0x80).
void onSubscribeFailure(void* context, MQTTAsync_failureData* response) {
  // Without a response, the text carries code -1 and no message.
  const QString text = failureText("subscription failed", response ? response->code : -1,
                                   response ? response->message : nullptr);
  MqttChannel::Core::deliver(static_cast<MqttLink*>(context), [text](MqttChannel::Core& core) {
    if (core.events.error) core.events.error(text);
  });
}

}  // namespace

// The Core is created here and kept for the channel's whole life, so core_ is never null.
MqttChannel::MqttChannel() : core_(std::make_shared<Core>()) {}

// Destruction waits up to 1000 ms for the disconnect. Calls still queued afterwards find no Core
// and are dropped.
MqttChannel::~MqttChannel() { core_->close(1000); }

// Events are read only when a queued call runs, so replacing them also affects calls already
// queued.
void MqttChannel::setEvents(MqttEvents events) { core_->events = std::move(events); }

QString MqttChannel::serverUri(const MqttEndpoint& endpoint) {
  QString path = endpoint.path;
  if (!path.startsWith(QLatin1Char('/'))) path.prepend(QLatin1Char('/'));
  return QStringLiteral("wss://") + endpoint.host + QLatin1Char(':') + QString::number(endpoint.port) + path;
}

bool MqttChannel::activate(const MqttEndpoint& endpoint, QString* errorText) {
  // Shared by all channels and starting at 1, so no link ever gets generation 0, which means none.
  static std::atomic<std::uint64_t> nextGeneration{1};
  // The old connection closes first, so even an activate() that fails below leaves the channel
  // inactive.
  core_->close(1000);
  auto fail = [&](const QString& text) {
    if (errorText) *errorText = text;
    return false;
  };
  if (endpoint.host.isEmpty()) return fail(QStringLiteral("no broker host"));

  auto link = std::make_unique<MqttLink>();
  link->core = core_;
  link->generation = nextGeneration.fetch_add(1);
  link->uri = serverUri(endpoint).toStdString();
  // An empty clientId becomes "TarvikApp-" plus the first 16 hex digits of a fresh UUID, so each
  // such activation uses a new id.
  link->clientId = (endpoint.clientId.isEmpty()
                        ? QStringLiteral("TarvikApp-") + QUuid::createUuid().toString(QUuid::Id128).left(16)
                        : endpoint.clientId)
                       .toStdString();
  link->user = endpoint.user.toStdString();
  link->password = endpoint.password.toStdString();
  link->authorization = ("Bearer " + endpoint.bearerToken).toStdString();
  link->caFile = endpoint.caFile.toStdString();
  if (!link->caFile.empty()) link->caPath = systemCertificateFolder();
  // The header points into link->authorization; the link owns both, so the pointer stays valid as
  // long as the link lives.
  link->headers[0] = {"Authorization", link->authorization.c_str()};

  MQTTAsync_createOptions createOpts = MQTTAsync_createOptions_initializer;
  createOpts.MQTTVersion = MQTTVERSION_3_1_1;
  int rc = MQTTAsync_createWithOptions(&link->client, link->uri.c_str(), link->clientId.c_str(),
                                       MQTTCLIENT_PERSISTENCE_NONE, nullptr, &createOpts);
  if (rc != MQTTASYNC_SUCCESS) return fail(failureText("client not created", rc, nullptr));
  // No delivery-complete callback is set, since the channel publishes nothing.
  rc = MQTTAsync_setCallbacks(link->client, link.get(), onConnectionLost, onMessageArrived, nullptr);
  if (rc != MQTTASYNC_SUCCESS) {
    MQTTAsync_destroy(&link->client);
    return fail(failureText("callbacks not set", rc, nullptr));
  }

  MQTTAsync_SSLOptions ssl = MQTTAsync_SSLOptions_initializer;
  ssl.enableServerCertAuth = 1;
  ssl.verify = 1;  // host name checked as well
  // The extra CA file is trusted besides the system's certificates, never instead of them.
  ssl.trustStore = link->caFile.empty() ? nullptr : link->caFile.c_str();
  // With no CA file, both trust options stay null.
  ssl.CApath = link->caPath.empty() ? nullptr : link->caPath.c_str();

  MQTTAsync_connectOptions opts = MQTTAsync_connectOptions_initializer_ws;
  opts.MQTTVersion = MQTTVERSION_3_1_1;
  opts.keepAliveInterval = endpoint.keepAliveSeconds;
  opts.cleansession = 1;
  // A lost connection is not re-established: it is reported through `disconnected`, and the link
  // stays until deactivate() or the next activate().
  opts.automaticReconnect = 0;
  opts.connectTimeout = 30;
  opts.username = link->user.empty() ? nullptr : link->user.c_str();
  opts.password = link->password.empty() ? nullptr : link->password.c_str();
  opts.ssl = &ssl;
  opts.httpHeaders = link->headers;
  opts.onSuccess = onConnectSuccess;
  opts.onFailure = onConnectFailure;
  opts.context = link.get();

  // The Core takes the new generation before the request starts and gives it up if the request is
  // refused, so a failed activate leaves no current generation.
  core_->generation = link->generation;
  rc = MQTTAsync_connect(link->client, &opts);
  if (rc != MQTTASYNC_SUCCESS) {
    core_->generation = 0;
    MQTTAsync_destroy(&link->client);
    return fail(failureText("connection not started", rc, nullptr));
  }
  // The link moves into the Core only on success. On every failure path, the unique_ptr frees it
  // after its handle was destroyed.
  core_->link = std::move(link);
  return true;
}

bool MqttChannel::isActive() const { return core_->link != nullptr; }

std::int32_t MqttChannel::subscribe(const QString& topic) {
  // Without a link, no request is made.
  if (!core_->link) return 0;
  const std::string t = topic.toStdString();
  MQTTAsync_responseOptions opts = MQTTAsync_responseOptions_initializer;
  opts.onSuccess = onSubscribeSuccess;
  opts.onFailure = onSubscribeFailure;
  opts.context = core_->link.get();
  // QoS 0. Paho fills opts.token when it accepts the request, and that token is returned as the
  // packet id.
  if (MQTTAsync_subscribe(core_->link->client, t.c_str(), 0, &opts) != MQTTASYNC_SUCCESS) return 0;
  return opts.token;
}

// Takes the same path as the destructor, but with the caller's wait.
void MqttChannel::deactivate(int waitMs) { core_->close(waitMs); }

}  // namespace tarvik::online
