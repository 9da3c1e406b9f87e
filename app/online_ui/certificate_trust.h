#pragma once
// The extra CA file of the online settings, as the browser window trusts it: a page whose
// certificate the browser refuses is shown only when the certificate's chain verifies
// against that file for the page's host. Nothing is written to any certificate store.
#include <QByteArray>
#include <QString>
#include <vector>

namespace tarvik::app {

// Whether `derChain` (DER certificates, the page's own first, then the ones it sent along)
// verifies for a TLS server named `host` (a host name or an IP address), now, with the CA
// certificates of the PEM file `caFile` as the only trust anchors. The certificates sent
// along serve as intermediates, never as anchors. False, with `reason` set, otherwise (no
// chain, no host, a CA file that cannot be read).
bool chainVerifiesWithCaFile(const std::vector<QByteArray>& derChain, const QString& caFile, const QString& host,
                             QString* reason = nullptr);

}  // namespace tarvik::app
