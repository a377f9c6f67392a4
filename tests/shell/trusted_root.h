// A certificate authority made for one test run, trusted in the Wine prefix only while the object
// lives: the local HTTPS service of the updater tests presents a certificate it signed.
#pragma once

#include <windows.h>

#include <wincrypt.h>

#include <string>

namespace tarvex::testing {

class TrustedRoot {
  public:
    // The authority's certificate, DER-encoded.
    explicit TrustedRoot(const std::string& der);
    ~TrustedRoot();
    TrustedRoot(const TrustedRoot&) = delete;
    TrustedRoot& operator=(const TrustedRoot&) = delete;
    bool Trusted() const { return authority != nullptr; }

  private:
    HKEY rootKey = nullptr;
    HCERTSTORE root = nullptr;
    PCCERT_CONTEXT authority = nullptr;
};

} // namespace tarvex::testing
