#include "trusted_root.h"

#include <cstdio>

namespace tarvex::testing {

TrustedRoot::TrustedRoot(const std::string& der) {
    // Written straight into the machine's root key: Wine keeps that key volatile and builds every
    // "Root" store it opens from it, but does not take additions through its "Root" system store.
    if (der.empty() ||
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\SystemCertificates\\Root", 0, nullptr, 0,
                        KEY_ALL_ACCESS, nullptr, &rootKey, nullptr) != ERROR_SUCCESS)
        return;
    root = CertOpenStore(CERT_STORE_PROV_REG, 0, 0, 0, rootKey);
    if (!root || !CertAddEncodedCertificateToStore(
                     root, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
                     static_cast<DWORD>(der.size()), CERT_STORE_ADD_REPLACE_EXISTING, &authority))
        return;
    // A registry store writes its changes out only when committed or closed.
    if (!CertControlStore(root, 0, CERT_STORE_CTRL_COMMIT, nullptr)) {
        CertFreeCertificateContext(authority);
        authority = nullptr;
        return;
    }
    std::printf(
        "test certificate authority trusted through HKLM\\Software\\Microsoft\\SystemCertificates\\Root "
        "until the tests end\n");
}

TrustedRoot::~TrustedRoot() {
    if (authority)
        CertDeleteCertificateFromStore(CertDuplicateCertificateContext(authority));
    if (authority)
        CertFreeCertificateContext(authority);
    if (root)
        CertControlStore(root, 0, CERT_STORE_CTRL_COMMIT, nullptr);
    if (root)
        CertCloseStore(root, 0);
    if (rootKey)
        RegCloseKey(rootKey);
}

} // namespace tarvex::testing
