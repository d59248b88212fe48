#pragma once

// The connect screen with the card controllers its view makes, joined as the view joins them:
// the screen is handed the picker and the account, and the picker's lock badges follow the
// account's access.

#include "screens/connect/account_banner.h"
#include "screens/connect/connect_screen.h"
#include "screens/connect/server_picker.h"
#include "screens/connect/update_card.h"

#include <memory>

struct ConnectScreenWithCards {
    std::unique_ptr<ConnectScreen> screen = std::make_unique<ConnectScreen>();
    std::unique_ptr<AccountBanner> account = std::make_unique<AccountBanner>();
    std::unique_ptr<ServerPicker> picker = std::make_unique<ServerPicker>();
    std::unique_ptr<UpdateCard> update = std::make_unique<UpdateCard>();

    // Opened over `app`, as the view completes.
    explicit ConnectScreenWithCards(MyApp* app)
    {
        screen->setPicker(picker.get());
        screen->setAccount(account.get());
        QObject::connect(account.get(), &AccountBanner::accountChanged, picker.get(),
                         [picker = picker.get(), account = account.get()] { picker->setHasAccess(account->hasAccess()); });
        for (ScreenController* controller : std::initializer_list<ScreenController*>{
                 screen.get(), account.get(), picker.get(), update.get()}) {
            controller->setApp(app);
            controller->componentComplete();
        }
    }

    ConnectScreen* operator->() const { return screen.get(); }
    ConnectScreen& operator*() const { return *screen; }
    ConnectScreen* get() const { return screen.get(); }
    // The page closed: the screen and its cards end together.
    void reset()
    {
        screen.reset();
        account.reset();
        picker.reset();
        update.reset();
    }
};
