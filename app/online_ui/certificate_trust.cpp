/*
 * Checks a server's DER certificate chain against the CA certificates of one PEM file with
 * OpenSSL. The function builds a store from the file, decodes the first certificate as the leaf
 * and the rest as untrusted intermediates, sets the SSL-server purpose and the expected host name
 * or IP address, then runs X509_verify_cert. The unique_ptr deleters free every OpenSSL object on
 * each return path, and fail gives every refusal one text while clearing the error queue.
 */
#include "certificate_trust.h"

#include <openssl/err.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <QHostAddress>
#include <memory>

namespace tarvik::app {
namespace {

struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
};
struct StoreFree {
  void operator()(X509_STORE* s) const { X509_STORE_free(s); }
};
struct StoreCtxFree {
  void operator()(X509_STORE_CTX* c) const { X509_STORE_CTX_free(c); }
};
struct StackFree {
  void operator()(STACK_OF(X509)* s) const { sk_X509_pop_free(s, X509_free); }
};

// Every refusal returns through here, so the thread's OpenSSL error queue is left empty; reason
// may be null.
bool fail(QString* reason, const QString& text) {
  if (reason) *reason = text;
  ERR_clear_error();
  return false;
}

// d2i_X509 reads one certificate from the start of der and yields null on malformed bytes, which
// callers turn into a refusal.
std::unique_ptr<X509, X509Free> fromDer(const QByteArray& der) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(der.constData());
  return std::unique_ptr<X509, X509Free>(d2i_X509(nullptr, &bytes, der.size()));
}

}  // namespace

bool chainVerifiesWithCaFile(const std::vector<QByteArray>& derChain, const QString& caFile, const QString& host,
                             QString* reason) {
  if (derChain.empty()) return fail(reason, QStringLiteral("no certificate"));
  if (host.isEmpty()) return fail(reason, QStringLiteral("no host name"));
  if (caFile.isEmpty()) return fail(reason, QStringLiteral("no CA file"));

  std::unique_ptr<X509_STORE, StoreFree> store(X509_STORE_new());
  // The store holds only the file's certificates, so the system's default CA paths never act as
  // anchors here.
  if (!store || X509_STORE_load_file(store.get(), caFile.toLocal8Bit().constData()) != 1)
    return fail(reason, QStringLiteral("the CA file cannot be read: ") + caFile);

  std::unique_ptr<X509, X509Free> leaf = fromDer(derChain.front());
  if (!leaf) return fail(reason, QStringLiteral("the certificate cannot be read"));
  std::unique_ptr<STACK_OF(X509), StackFree> intermediates(sk_X509_new_null());
  if (!intermediates) return fail(reason, QStringLiteral("out of memory"));
  for (std::size_t i = 1; i < derChain.size(); ++i) {
    std::unique_ptr<X509, X509Free> cert = fromDer(derChain[i]);
    if (!cert) return fail(reason, QStringLiteral("a certificate of the chain cannot be read"));
    // After a successful push the stack owns the certificate, so it is released from the
    // unique_ptr; if the push fails, the unique_ptr still frees it.
    if (sk_X509_push(intermediates.get(), cert.get()) <= 0) return fail(reason, QStringLiteral("out of memory"));
    (void)cert.release();
  }

  std::unique_ptr<X509_STORE_CTX, StoreCtxFree> ctx(X509_STORE_CTX_new());
  if (!ctx || X509_STORE_CTX_init(ctx.get(), store.get(), leaf.get(), intermediates.get()) != 1)
    return fail(reason, QStringLiteral("the check cannot be set up"));
  X509_STORE_CTX_set_purpose(ctx.get(), X509_PURPOSE_SSL_SERVER);
  X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(ctx.get());
  const QByteArray name = host.toUtf8();
  const bool isAddress = !QHostAddress(host).isNull();
  const int named = isAddress ? X509_VERIFY_PARAM_set1_ip_asc(param, name.constData())
                              : X509_VERIFY_PARAM_set1_host(param, name.constData(), static_cast<size_t>(name.size()));
  if (named != 1) return fail(reason, QStringLiteral("the host name cannot be checked: ") + host);

  if (X509_verify_cert(ctx.get()) != 1) {
    // The reason is OpenSSL's text for the context's error code, such as an expired or untrusted
    // certificate.
    return fail(reason, QString::fromUtf8(X509_verify_cert_error_string(X509_STORE_CTX_get_error(ctx.get()))));
  }
  ERR_clear_error();
  return true;
}

}  // namespace tarvik::app
