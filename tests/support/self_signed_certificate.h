/*
 * Makes a fresh P-256 key and a version 3 certificate whose subject and issuer are both
 * CN=localhost, signs it with that key, and writes both as PEM. Any failure throws
 * std::runtime_error, and the key and certificate are freed on every path.
 */
#pragma once

// A certificate for "localhost" signed by its own key: what a server presents that no device trusts.

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <utility>

namespace ftq::testing {

// Writes "certificate.pem" and "key.pem" into `folder`; gives their paths (certificate, key).
inline std::pair<std::filesystem::path, std::filesystem::path> writeSelfSignedCertificate(
    const std::filesystem::path& folder) {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
  std::unique_ptr<X509, decltype(&X509_free)> certificate(X509_new(), X509_free);
  if (!key || !certificate) throw std::runtime_error("no certificate could be made");
  // The value 2 means X.509 version 3, since versions count from zero.
  X509_set_version(certificate.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 1);
  // The certificate is valid from a minute before now until a day after.
  X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -60);
  X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 24 * 3600);
  X509_set_pubkey(certificate.get(), key.get());
  X509_NAME* name = X509_get_subject_name(certificate.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1,
                             -1, 0);
  // Using the subject as issuer and signing with the certificate's own key is what makes it
  // self-signed.
  X509_set_issuer_name(certificate.get(), name);
  if (X509_sign(certificate.get(), key.get(), EVP_sha256()) == 0)
    throw std::runtime_error("the certificate could not be signed");

  const auto certificateFile = folder / "certificate.pem";
  const auto keyFile = folder / "key.pem";
  // Throws when the file cannot be opened or the PEM writer returns 0; the file is closed either
  // way.
  auto write = [](const std::filesystem::path& path, auto writer) {
    std::unique_ptr<FILE, decltype(&std::fclose)> file(std::fopen(path.c_str(), "w"), std::fclose);
    if (!file || writer(file.get()) == 0) throw std::runtime_error("cannot write " + path.string());
  };
  write(certificateFile, [&](FILE* file) { return PEM_write_X509(file, certificate.get()); });
  write(keyFile, [&](FILE* file) {
    // The key is written unencrypted, with no cipher and no password, so a server can load it
    // without asking.
    return PEM_write_PrivateKey(file, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
  });
  return {certificateFile, keyFile};
}

}  // namespace ftq::testing
