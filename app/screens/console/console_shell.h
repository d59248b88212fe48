#pragma once

#include "console_section.h"
#include "models/row_list_model.h"
#include "screens/foundation/screen_controller.h"

#include <QCoroTask>
#include <QVariantList>

// The account console: which section is shown and how the window's width frames it, the
// section body's identity (a new body, and so a fresh load, whenever it changes), the side
// drawer, sign-out with its confirmation, and the way back to the screen that opened it.
class ConsoleShell : public ScreenController {
    Q_OBJECT
    QML_NAMED_ELEMENT(ConsoleShellController)
    // Index of the section shown, in ConsoleSection order.
    Q_PROPERTY(int section READ sectionIndex NOTIFY sectionChanged)
    Q_PROPERTY(QString sectionTitle READ sectionTitle NOTIFY sectionTitleChanged)
    // "<section>-<refresh counter>": the body is created anew whenever this changes.
    Q_PROPERTY(QString bodyKey READ bodyKey NOTIFY bodyKeyChanged)
    Q_PROPERTY(qreal windowWidth READ windowWidth WRITE setWindowWidth NOTIFY windowWidthChanged)
    // Side bar (true) or top bar, drawer and bottom bar (false).
    Q_PROPERTY(bool wide READ wide NOTIFY windowWidthChanged)
    Q_PROPERTY(bool drawerOpen READ drawerOpen NOTIFY drawerOpenChanged)
    // The signed-in user's address; empty when unknown (no address line then).
    Q_PROPERTY(QString email READ email NOTIFY emailChanged)
    // The navItems(), one role per key. Filled again on a language switch only: the tiles made
    // from it, and the keyboard's focus on one, stay while the sections change.
    Q_PROPERTY(RowListModel* navList READ navList CONSTANT)
    Q_PROPERTY(bool signOutConfirmationOpen READ signOutConfirmationOpen NOTIFY signOutConfirmationOpenChanged)
    // From the confirmation until the welcome screen takes the stack.
    Q_PROPERTY(bool signingOut READ signingOut NOTIFY signingOutChanged)

public:
    static constexpr qreal wideFrom = 900;

    explicit ConsoleShell(QObject* parent = nullptr);
    explicit ConsoleShell(ConsoleSection first, QObject* parent = nullptr);

    ConsoleSection section() const { return m_section; }
    int sectionIndex() const { return int(m_section); }
    QString sectionTitle() const;
    int refreshCounter() const { return m_refreshCounter; }
    QString bodyKey() const;
    qreal windowWidth() const { return m_windowWidth; }
    void setWindowWidth(qreal width);
    bool wide() const { return m_windowWidth >= wideFrom; }
    bool drawerOpen() const { return m_drawerOpen; }
    QString email() const { return m_email; }
    // {section, name, text, iconName} per section, in order.
    QVariantList navItems() const;
    RowListModel* navList() const { return m_navList; }
    bool signOutConfirmationOpen() const { return m_signOutConfirmationOpen; }
    bool signingOut() const { return m_signingOut; }

    // Shows `section` (an index); nothing when it is already shown. Closes the drawer.
    Q_INVOKABLE void showSection(int section);
    void showSection(ConsoleSection section);
    // A new body for the section shown, which loads again.
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void openDrawer();
    Q_INVOKABLE void closeDrawer();
    // Asks for confirmation; the answer comes through confirmSignOut or cancelSignOut.
    Q_INVOKABLE void askToSignOut();
    Q_INVOKABLE void confirmSignOut();
    // The dialog was refused or dismissed: nothing changes.
    Q_INVOKABLE void cancelSignOut();
    // Back to the screen that opened the console; nothing while signing out.
    Q_INVOKABLE void close();

signals:
    void sectionChanged();
    void sectionTitleChanged();
    void bodyKeyChanged();
    void windowWidthChanged();
    void drawerOpenChanged();
    void signOutConfirmationOpenChanged();
    void signingOutChanged();
    void emailChanged();

protected:
    void opened() override;

private:
    void setDrawerOpen(bool open);
    void setSignOutConfirmationOpen(bool open);

    RowListModel* m_navList;
    ConsoleSection m_section;
    int m_refreshCounter = 0;
    qreal m_windowWidth = 0;
    bool m_drawerOpen = false;
    QString m_email;
    bool m_signOutConfirmationOpen = false;
    bool m_signingOut = false;
};
