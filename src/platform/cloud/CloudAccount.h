#pragma once

// How the signed-in user reaches the cloud record service's server.

#include <QString>

namespace cloud {

struct CloudAccount {
    QString host;
    int port = 5432;
    QString database;
    QString userName;
    // Held in memory only; never written to a log or the settings.
    QString password;
    // The time limit of one call, in milliseconds.
    int timeoutMilliseconds = 15000;
    // Where fetched assets are copied to.
    QString assetFolder;

    bool isLoopback() const;
};

}  // namespace cloud
