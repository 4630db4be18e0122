#pragma once

// A password store in memory, in place of the desktop keyring.

#include "sync/CloudAccountSettings.h"

#include <map>

class MemorySecrets : public SecretStore {
public:
    std::optional<QString> readPassword(const QString& account) override {
        const auto found = passwords.find(account);
        return found == passwords.end() ? std::nullopt : std::optional(found->second);
    }
    bool writePassword(const QString& account, const QString& password) override {
        passwords[account] = password;
        return true;
    }
    bool removePassword(const QString& account) override { return passwords.erase(account) > 0; }
    std::map<QString, QString> passwords;
};
