// The browser window's check of a certificate chain against the CA file of the online
// settings: the host it was made for (name or address), the CA that signed it, and what
// cannot be checked. Certificates made with openssl at test time.
#include <gtest/gtest.h>

#include <QFile>
#include <QSslCertificate>

#include "certificate_trust.h"
#include "online_test_support.h"
#include "tarvik/test/support.h"

namespace tarvik::app {
namespace {

namespace fs = std::filesystem;

// Reads each PEM file and adds every certificate in it as DER, in file order; a file that cannot
// be opened records a failure and adds nothing.
std::vector<QByteArray> derChain(const std::vector<fs::path>& pems) {
  std::vector<QByteArray> chain;
  for (const fs::path& pem : pems) {
    QFile file(QString::fromStdString(pem.string()));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << pem;
    for (const QSslCertificate& cert : QSslCertificate::fromData(file.readAll(), QSsl::Pem)) chain.push_back(cert.toDer());
  }
  return chain;
}

TEST(CertificateTrust, AChainVerifiesForItsHostAgainstTheCaFileOnly) {
  test::TempRoot root;
  const onlinetest::Certificates certs = onlinetest::makeCertificates(root.path() / "certs");
  // A second CA in its own directory with a different name, so its leaves chain to an anchor the
  // first CA file does not hold.
  const onlinetest::Certificates other = onlinetest::makeCertificates(root.path() / "other", "Tarvik Other CA");
  const QString ca = QString::fromStdString(certs.caCert.string());
  struct Case {
    const char* name;
    std::vector<fs::path> chain;
    QString caFile, host;
    bool verifies;
  };
  // Only the first three cases verify. The server key file holds no certificate, so as a CA file
  // it gives no anchor.
  const Case cases[] = {
      {"its address", {certs.serverCert}, ca, "127.0.0.1", true},
      {"its host name", {certs.serverCert}, ca, "localhost", true},
      {"its CA sent along", {certs.serverCert, certs.caCert}, ca, "localhost", true},
      {"another host name", {certs.serverCert}, ca, "elsewhere.invalid", false},
      {"another address", {certs.serverCert}, ca, "127.0.0.2", false},
      {"made for another host", {certs.wrongNameCert}, ca, "127.0.0.1", false},
      {"signed by another CA", {other.serverCert}, ca, "127.0.0.1", false},
      {"another CA sent along is no anchor", {other.serverCert, other.caCert}, ca, "127.0.0.1", false},
      {"self-signed", {certs.selfSignedCert}, ca, "127.0.0.1", false},
      {"no chain", {}, ca, "127.0.0.1", false},
      {"no host", {certs.serverCert}, ca, "", false},
      {"no CA file", {certs.serverCert}, "", "127.0.0.1", false},
      {"a CA file that is none", {certs.serverCert}, QString::fromStdString(certs.serverKey.string()), "127.0.0.1", false},
      {"a missing CA file", {certs.serverCert}, QString::fromStdString((root.path() / "none.pem").string()), "127.0.0.1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QString reason;
    // The reason is printed on a mismatch to show why the check decided as it did.
    EXPECT_EQ(chainVerifiesWithCaFile(derChain(c.chain), c.caFile, c.host, &reason), c.verifies)
        << reason.toStdString();
    // Every rejection must come with a non-empty reason.
    if (!c.verifies) {
      EXPECT_FALSE(reason.isEmpty());
    }
  }
}

}  // namespace
}  // namespace tarvik::app
