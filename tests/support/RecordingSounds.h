#pragma once

// A sound service that records the names of the sounds played ("<resource
// name>.wav") instead of playing them.

#include "ui/SoundPlayer.h"

#include <QStringList>
#include <QUrl>

#include <cstdint>
#include <optional>
#include <vector>

class RecordingSounds : public SystemSoundService {
public:
    explicit RecordingSounds(QStringList* played) : m_played(played) {}
    std::optional<std::uint32_t> createSystemSound(const QUrl& url) override {
        m_urls.push_back(url);
        return static_cast<std::uint32_t>(m_urls.size());
    }
    void playSystemSound(std::uint32_t soundID) override {
        m_played->append(m_urls.at(soundID - 1).fileName());
    }

private:
    std::vector<QUrl> m_urls;
    QStringList* m_played;
};
