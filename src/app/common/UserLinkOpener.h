#pragma once

// Opens links that users and peers wrote: an event's link (also one the
// other parent shares), a device calendar entry's link, a reminder's link.
// Such text can name anything, and on a Linux desktop a "file:" or
// ".desktop" link can start a program, so only known kinds open: http, https
// and mailto go to the desktop; this application's own "corvinta2:" links go
// to the shell's link handling. Anything else is refused: a line is logged
// with the scheme alone and the user hears a beep. Main thread only.

#include "app/common/ShellInterfaces.h"

#include <QUrl>

#include <functional>

class UserLinkOpener : public UrlOpener {
public:
    struct Services {
        // Web pages and mail; DesktopUrlOpener in the application.
        UrlOpener* desktop = nullptr;
        // The shell's handling of "corvinta2:" links.
        std::function<void(const QUrl&)> openApplicationLink;
        std::function<void()> beep;
    };

    explicit UserLinkOpener(Services services);

    // http, https, mailto (any case) or exactly "corvinta2", with a valid URL.
    static bool isOpenable(const QUrl& url);

    bool openUrl(const QUrl& url) override;

private:
    Services m_services;
};
