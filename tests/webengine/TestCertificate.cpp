/*
 * Builds a self-signed certificate and its key once per process and hands out the same PEM pair on
 * every call. make generates a P-256 key, fills in a version 3 certificate whose issuer is its own
 * subject, adds the loopback host names as subject alternative names, signs it with SHA-256, and
 * reads both PEM texts out of memory BIOs. testCertificate keeps the result in a function-local
 * static. Any failed OpenSSL step ends the process through fail, so callers never see a partial
 * certificate.
 */
#include "TestCertificate.h"

#include <openssl/bio.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdlib>
#include <cstdio>

namespace testing_support {

namespace {

[[noreturn]] void fail(const char* step) {
    std::fprintf(stderr, "test certificate: %s failed\n", step);
    std::abort();
}

// Copies the BIO's memory buffer into a QByteArray before freeing the BIO, so the bytes outlive
// it; the BIO must not be used afterwards.
QByteArray drain(BIO* bio) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    QByteArray bytes(data, int(size));
    BIO_free(bio);
    return bytes;
}

TestCertificate make() {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    if (!key) {
        fail("key");
    }
    X509* cert = X509_new();
    // OpenSSL counts versions from zero, so 2 here means a version 3 certificate, which the
    // extensions below need.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), long(std::rand() % 100000 + 1));
    // Valid from one hour in the past to one day ahead, which leaves room for a small clock skew.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1, -1,
                               0);
    X509_set_issuer_name(cert, name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
    // The wildcard entries cover every test host under the loopback domains, and the IP entry
    // covers addresses given by number.
    X509_EXTENSION* names = X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name,
                                                "DNS:localhost,DNS:*.localhost,DNS:*.kylum.localhost,IP:127.0.0.1");
    if (!names || !X509_add_ext(cert, names, -1)) {
        fail("names");
    }
    X509_EXTENSION_free(names);
    if (!X509_sign(cert, key, EVP_sha256())) {
        fail("signature");
    }
    BIO* certOut = BIO_new(BIO_s_mem());
    BIO* keyOut = BIO_new(BIO_s_mem());
    if (!PEM_write_bio_X509(certOut, cert)
        || !PEM_write_bio_PrivateKey(keyOut, key, nullptr, nullptr, 0, nullptr, nullptr)) {
        fail("PEM");
    }
    X509_free(cert);
    EVP_PKEY_free(key);
    return {drain(certOut), drain(keyOut)};
}

} // namespace

const TestCertificate& testCertificate() {
    // A function-local static is built once, on the first call, and C++ makes that first build
    // thread-safe.
    static const TestCertificate made = make();
    return made;
}

} // namespace testing_support
