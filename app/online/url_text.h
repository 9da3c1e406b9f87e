#pragma once
// Encoding and decoding of the texts that go into the service's URLs and forms, and of
// the addresses that come back in its replies.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace tarvik::online {

// application/x-www-form-urlencoded in UTF-8: letters, digits and "*-._" stay, a blank
// becomes "+", every other byte "%" and two upper-case hexadecimal digits.
QByteArray formEncode(const QString& text);
// Lines "name=value" (split at the first "="; a line without one is a name with an empty
// value) as a form body: encoded pairs joined by "&".
QByteArray formBody(const QStringList& lines);

// The reverse of a form encoding, for addresses in the job reply: "+" becomes a blank, "%"
// with two hexadecimal digits that byte, "%%" a percent sign; the bytes are read as UTF-8.
// A "%" followed by anything else throws OnlineError (Reply).
QString formDecode(const QString& text);

// An article number as one path segment, the form the service expects: its UTF-8 bytes,
// "%" with two hexadecimal digits copied as they stand, bytes outside 0x21..0x7E, any
// other "%" and the characters " # ' < > / ? \ ` as "%XX" (a value can add no query or
// fragment); then every "%2F7" becomes "@2F7". A segment that would decode to "." or ".."
// (".%2e", "%2E." ...) has all its dots encoded, so it never climbs out of the path.
QString encodeArticleSegment(const QString& article);

// Any other value from a reply as one path segment or query value: every byte but letters,
// digits and "-._~" percent-encoded.
QString encodeComponent(const QString& text);

// An address from a reply made fit for a request without changing its meaning: bytes
// outside 0x21..0x7E, the characters " < > \ ^ ` { | } and a "%" that is not followed by
// two hexadecimal digits are percent-encoded; everything else stays.
QString encodeAddress(const QString& url);

}  // namespace tarvik::online
