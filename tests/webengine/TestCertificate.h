#pragma once

#include <QByteArray>
#include <QStringList>

namespace testing_support {

// A self-signed certificate and its key (PEM), made when first asked for in
// this process and the same afterwards: the web engine's test pages are
// served over TLS with it, and only the test profile trusts it.
struct TestCertificate {
    QByteArray certificatePem;
    QByteArray privateKeyPem;
};
const TestCertificate& testCertificate();

} // namespace testing_support
