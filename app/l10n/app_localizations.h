/*
 * Hands out the screens' texts by key in one current language. The fixed-key accessors go through
 * text() to textIn(), which does the lookup and its fallbacks. Texts with values have a method
 * ending in "In" that fetches a pattern and fills it, and a C++ wrapper that supplies m_language.
 * After construction setLanguage() is what changes m_language, and it emits languageChanged(), on
 * which bound properties are read again. A key has to be spelled alike in the JSON table, the
 * property and the accessor, and the compiler cannot compare it with the table.
 */
#pragma once

#include <QHash>
#include <QList>
#include <QLocale>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// A declaration is enough for both engine types, as create() takes them by pointer; the source
// file includes QQmlEngine for the ownership call.
class QQmlEngine;
class QJSEngine;

// Language code -> key -> text.
using TextTable = QHash<QString, QHash<QString, QString>>;
// (name, value) pairs, filled in this order.
using Placeholders = QList<QPair<QString, QString>>;

// The texts of the screens in the current language. QML reaches the application's one
// instance as the singleton `AppLocalizations`: one property per key of the text table, all
// notified when the language changes. The parameterised texts are invokables taking the
// language as their first argument, so a binding such as
//   text: AppLocalizations.consolePageOfIn(AppLocalizations.language, page, total)
// depends on `language` and is evaluated again after a switch.
class AppLocalizations : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY languageChanged)

    // One property per key, named like the key.
    Q_PROPERTY(QString appTitle READ appTitle NOTIFY languageChanged)
    Q_PROPERTY(QString getStarted READ getStarted NOTIFY languageChanged)
    Q_PROPERTY(QString alreadyHaveAccount READ alreadyHaveAccount NOTIFY languageChanged)
    Q_PROPERTY(QString signIn READ signIn NOTIFY languageChanged)
    Q_PROPERTY(QString welcomeTagline READ welcomeTagline NOTIFY languageChanged)
    Q_PROPERTY(QString loginTitle READ loginTitle NOTIFY languageChanged)
    Q_PROPERTY(QString loginSubtitle READ loginSubtitle NOTIFY languageChanged)
    Q_PROPERTY(QString emailHint READ emailHint NOTIFY languageChanged)
    Q_PROPERTY(QString passwordHint READ passwordHint NOTIFY languageChanged)
    Q_PROPERTY(QString forgotPassword READ forgotPassword NOTIFY languageChanged)
    Q_PROPERTY(QString login READ login NOTIFY languageChanged)
    Q_PROPERTY(QString noAccount READ noAccount NOTIFY languageChanged)
    Q_PROPERTY(QString signUp READ signUp NOTIFY languageChanged)
    Q_PROPERTY(QString signUpTitle READ signUpTitle NOTIFY languageChanged)
    Q_PROPERTY(QString signUpSubtitle READ signUpSubtitle NOTIFY languageChanged)
    Q_PROPERTY(QString nameHint READ nameHint NOTIFY languageChanged)
    Q_PROPERTY(QString selectServer READ selectServer NOTIFY languageChanged)
    Q_PROPERTY(QString download READ download NOTIFY languageChanged)
    Q_PROPERTY(QString upload READ upload NOTIFY languageChanged)
    Q_PROPERTY(QString duration READ duration NOTIFY languageChanged)
    Q_PROPERTY(QString noLogPolicy READ noLogPolicy NOTIFY languageChanged)
    Q_PROPERTY(QString ultraFast READ ultraFast NOTIFY languageChanged)
    Q_PROPERTY(QString aes256 READ aes256 NOTIFY languageChanged)
    Q_PROPERTY(QString statusConnected READ statusConnected NOTIFY languageChanged)
    Q_PROPERTY(QString statusAuthorizing READ statusAuthorizing NOTIFY languageChanged)
    Q_PROPERTY(QString statusConnecting READ statusConnecting NOTIFY languageChanged)
    Q_PROPERTY(QString statusDisconnecting READ statusDisconnecting NOTIFY languageChanged)
    Q_PROPERTY(QString statusPermissionDenied READ statusPermissionDenied NOTIFY languageChanged)
    Q_PROPERTY(QString statusError READ statusError NOTIFY languageChanged)
    Q_PROPERTY(QString statusNotConnected READ statusNotConnected NOTIFY languageChanged)
    Q_PROPERTY(QString statusReconnecting READ statusReconnecting NOTIFY languageChanged)
    Q_PROPERTY(QString statusTrafficBlocked READ statusTrafficBlocked NOTIFY languageChanged)
    Q_PROPERTY(QString errorVpnPermissionDenied READ errorVpnPermissionDenied NOTIFY languageChanged)
    Q_PROPERTY(QString errorVpnConnection READ errorVpnConnection NOTIFY languageChanged)
    Q_PROPERTY(QString errorLoadConfig READ errorLoadConfig NOTIFY languageChanged)
    Q_PROPERTY(QString failureNotAuthenticated READ failureNotAuthenticated NOTIFY languageChanged)
    Q_PROPERTY(QString failureNoSubscription READ failureNoSubscription NOTIFY languageChanged)
    Q_PROPERTY(QString failureDeviceLimitReached READ failureDeviceLimitReached NOTIFY languageChanged)
    Q_PROPERTY(QString failureDeviceConflict READ failureDeviceConflict NOTIFY languageChanged)
    Q_PROPERTY(QString failureServerUnavailable READ failureServerUnavailable NOTIFY languageChanged)
    Q_PROPERTY(QString failurePoolExhausted READ failurePoolExhausted NOTIFY languageChanged)
    Q_PROPERTY(QString failureAccountDisabled READ failureAccountDisabled NOTIFY languageChanged)
    Q_PROPERTY(QString failureDeviceUnidentified READ failureDeviceUnidentified NOTIFY languageChanged)
    Q_PROPERTY(QString failureNoBackend READ failureNoBackend NOTIFY languageChanged)
    Q_PROPERTY(QString failureTransient READ failureTransient NOTIFY languageChanged)
    Q_PROPERTY(QString failureNoEntitlement READ failureNoEntitlement NOTIFY languageChanged)
    Q_PROPERTY(QString failurePremiumNodeRequired READ failurePremiumNodeRequired NOTIFY languageChanged)
    Q_PROPERTY(QString freeTierLabel READ freeTierLabel NOTIFY languageChanged)
    Q_PROPERTY(QString premiumNodeLocked READ premiumNodeLocked NOTIFY languageChanged)
    Q_PROPERTY(QString powerStopReconnecting READ powerStopReconnecting NOTIFY languageChanged)
    Q_PROPERTY(QString powerPleaseWait READ powerPleaseWait NOTIFY languageChanged)
    Q_PROPERTY(QString powerConnectingTo READ powerConnectingTo NOTIFY languageChanged)
    Q_PROPERTY(QString powerConnectedTo READ powerConnectedTo NOTIFY languageChanged)
    Q_PROPERTY(QString powerReconnectingTo READ powerReconnectingTo NOTIFY languageChanged)
    Q_PROPERTY(QString serverChipName READ serverChipName NOTIFY languageChanged)
    Q_PROPERTY(QString serverRowSelected READ serverRowSelected NOTIFY languageChanged)
    Q_PROPERTY(QString serverRowSelectedLocked READ serverRowSelectedLocked NOTIFY languageChanged)
    Q_PROPERTY(QString purchasePaid READ purchasePaid NOTIFY languageChanged)
    Q_PROPERTY(QString purchasePending READ purchasePending NOTIFY languageChanged)
    Q_PROPERTY(QString purchaseCancelled READ purchaseCancelled NOTIFY languageChanged)
    Q_PROPERTY(QString purchaseFailed READ purchaseFailed NOTIFY languageChanged)
    Q_PROPERTY(QString resetSent READ resetSent NOTIFY languageChanged)
    Q_PROPERTY(QString resetSentHint READ resetSentHint NOTIFY languageChanged)
    Q_PROPERTY(QString resetNeedEmail READ resetNeedEmail NOTIFY languageChanged)
    Q_PROPERTY(QString resetFailed READ resetFailed NOTIFY languageChanged)
    Q_PROPERTY(QString confirmEmailTitle READ confirmEmailTitle NOTIFY languageChanged)
    Q_PROPERTY(QString confirmEmailSentTo READ confirmEmailSentTo NOTIFY languageChanged)
    Q_PROPERTY(QString confirmEmailHint READ confirmEmailHint NOTIFY languageChanged)
    Q_PROPERTY(QString confirmEmailResend READ confirmEmailResend NOTIFY languageChanged)
    Q_PROPERTY(QString confirmEmailResent READ confirmEmailResent NOTIFY languageChanged)
    Q_PROPERTY(QString confirmEmailResendFailed READ confirmEmailResendFailed NOTIFY languageChanged)
    Q_PROPERTY(QString confirmEmailGoLogin READ confirmEmailGoLogin NOTIFY languageChanged)
    Q_PROPERTY(QString catalogLoading READ catalogLoading NOTIFY languageChanged)
    Q_PROPERTY(QString catalogNoBackend READ catalogNoBackend NOTIFY languageChanged)
    Q_PROPERTY(QString catalogEmpty READ catalogEmpty NOTIFY languageChanged)
    Q_PROPERTY(QString catalogNoneSupported READ catalogNoneSupported NOTIFY languageChanged)
    Q_PROPERTY(QString catalogFailed READ catalogFailed NOTIFY languageChanged)
    Q_PROPERTY(QString retry READ retry NOTIFY languageChanged)
    Q_PROPERTY(QString freeTimeLeft READ freeTimeLeft NOTIFY languageChanged)
    Q_PROPERTY(QString freeTimeExpired READ freeTimeExpired NOTIFY languageChanged)
    Q_PROPERTY(QString expirySoonTitle READ expirySoonTitle NOTIFY languageChanged)
    Q_PROPERTY(QString expirySoonBodyHours READ expirySoonBodyHours NOTIFY languageChanged)
    Q_PROPERTY(QString expirySoonBodyMinutes READ expirySoonBodyMinutes NOTIFY languageChanged)
    Q_PROPERTY(QString expiryEndedTitle READ expiryEndedTitle NOTIFY languageChanged)
    Q_PROPERTY(QString expiryEndedBody READ expiryEndedBody NOTIFY languageChanged)
    Q_PROPERTY(QString expirySeePlans READ expirySeePlans NOTIFY languageChanged)
    Q_PROPERTY(QString unitDays READ unitDays NOTIFY languageChanged)
    Q_PROPERTY(QString unitHours READ unitHours NOTIFY languageChanged)
    Q_PROPERTY(QString unitMinutes READ unitMinutes NOTIFY languageChanged)
    Q_PROPERTY(QString countryUnitedStates READ countryUnitedStates NOTIFY languageChanged)
    Q_PROPERTY(QString countryUnitedKingdom READ countryUnitedKingdom NOTIFY languageChanged)
    Q_PROPERTY(QString countryGermany READ countryGermany NOTIFY languageChanged)
    Q_PROPERTY(QString countryJapan READ countryJapan NOTIFY languageChanged)
    Q_PROPERTY(QString countrySingapore READ countrySingapore NOTIFY languageChanged)
    Q_PROPERTY(QString countryAustralia READ countryAustralia NOTIFY languageChanged)
    Q_PROPERTY(QString countryCanada READ countryCanada NOTIFY languageChanged)
    Q_PROPERTY(QString countryNetherlands READ countryNetherlands NOTIFY languageChanged)
    Q_PROPERTY(QString countryHongKong READ countryHongKong NOTIFY languageChanged)
    Q_PROPERTY(QString consoleTitle READ consoleTitle NOTIFY languageChanged)
    Q_PROPERTY(QString consoleOverview READ consoleOverview NOTIFY languageChanged)
    Q_PROPERTY(QString consoleDevices READ consoleDevices NOTIFY languageChanged)
    Q_PROPERTY(QString consolePlans READ consolePlans NOTIFY languageChanged)
    Q_PROPERTY(QString consoleOrders READ consoleOrders NOTIFY languageChanged)
    Q_PROPERTY(QString consoleAccount READ consoleAccount NOTIFY languageChanged)
    Q_PROPERTY(QString consoleSignOut READ consoleSignOut NOTIFY languageChanged)
    Q_PROPERTY(QString consoleSignOutConfirm READ consoleSignOutConfirm NOTIFY languageChanged)
    Q_PROPERTY(QString consoleCancel READ consoleCancel NOTIFY languageChanged)
    Q_PROPERTY(QString consoleSave READ consoleSave NOTIFY languageChanged)
    Q_PROPERTY(QString consoleRemove READ consoleRemove NOTIFY languageChanged)
    Q_PROPERTY(QString consoleGenericError READ consoleGenericError NOTIFY languageChanged)
    Q_PROPERTY(QString consoleNoPlan READ consoleNoPlan NOTIFY languageChanged)
    Q_PROPERTY(QString consoleActivePlan READ consoleActivePlan NOTIFY languageChanged)
    Q_PROPERTY(QString consoleStatusActive READ consoleStatusActive NOTIFY languageChanged)
    Q_PROPERTY(QString consoleStatusInactive READ consoleStatusInactive NOTIFY languageChanged)
    Q_PROPERTY(QString consoleExpires READ consoleExpires NOTIFY languageChanged)
    Q_PROPERTY(QString consoleDaysLeft READ consoleDaysLeft NOTIFY languageChanged)
    Q_PROPERTY(QString consoleExpiredToday READ consoleExpiredToday NOTIFY languageChanged)
    Q_PROPERTY(QString consoleDeviceUsage READ consoleDeviceUsage NOTIFY languageChanged)
    Q_PROPERTY(QString consoleChoosePlan READ consoleChoosePlan NOTIFY languageChanged)
    Q_PROPERTY(QString consoleManageDevices READ consoleManageDevices NOTIFY languageChanged)
    Q_PROPERTY(QString consoleRenew READ consoleRenew NOTIFY languageChanged)
    Q_PROPERTY(QString consoleReasonExpired READ consoleReasonExpired NOTIFY languageChanged)
    Q_PROPERTY(QString consoleReasonUnverified READ consoleReasonUnverified NOTIFY languageChanged)
    Q_PROPERTY(QString consoleReasonNoBackend READ consoleReasonNoBackend NOTIFY languageChanged)
    Q_PROPERTY(QString consoleReasonNone READ consoleReasonNone NOTIFY languageChanged)
    Q_PROPERTY(QString consoleDevicesSubtitle READ consoleDevicesSubtitle NOTIFY languageChanged)
    Q_PROPERTY(QString consoleOrdersSubtitle READ consoleOrdersSubtitle NOTIFY languageChanged)
    Q_PROPERTY(QString consoleAccountSubtitle READ consoleAccountSubtitle NOTIFY languageChanged)
    Q_PROPERTY(QString consoleDeviceCountLabel READ consoleDeviceCountLabel NOTIFY languageChanged)
    Q_PROPERTY(QString consoleNoDevices READ consoleNoDevices NOTIFY languageChanged)
    Q_PROPERTY(QString consoleNoDevicesBody READ consoleNoDevicesBody NOTIFY languageChanged)
    Q_PROPERTY(QString consoleDevicesUnavailable READ consoleDevicesUnavailable NOTIFY languageChanged)
    Q_PROPERTY(QString consoleDevicesUnavailableBody READ consoleDevicesUnavailableBody NOTIFY languageChanged)
    Q_PROPERTY(QString consoleUnknownDevice READ consoleUnknownDevice NOTIFY languageChanged)
    Q_PROPERTY(QString consoleLastSeen READ consoleLastSeen NOTIFY languageChanged)
    Q_PROPERTY(QString consoleRemoveDevice READ consoleRemoveDevice NOTIFY languageChanged)
    Q_PROPERTY(QString consoleRemoveDeviceBody READ consoleRemoveDeviceBody NOTIFY languageChanged)
    Q_PROPERTY(QString consoleDeviceRemoved READ consoleDeviceRemoved NOTIFY languageChanged)
    Q_PROPERTY(QString consoleDeviceActive READ consoleDeviceActive NOTIFY languageChanged)
    Q_PROPERTY(QString consoleNoPlans READ consoleNoPlans NOTIFY languageChanged)
    Q_PROPERTY(QString consoleNoPlansBody READ consoleNoPlansBody NOTIFY languageChanged)
    Q_PROPERTY(QString consoleUnnamedPlan READ consoleUnnamedPlan NOTIFY languageChanged)
    Q_PROPERTY(QString consoleCurrentPlan READ consoleCurrentPlan NOTIFY languageChanged)
    Q_PROPERTY(QString consoleCurrentPlanAction READ consoleCurrentPlanAction NOTIFY languageChanged)
    Q_PROPERTY(QString consoleFreePlanAction READ consoleFreePlanAction NOTIFY languageChanged)
    Q_PROPERTY(QString consoleFree READ consoleFree NOTIFY languageChanged)
    Q_PROPERTY(QString consoleDeviceLimit READ consoleDeviceLimit NOTIFY languageChanged)
    Q_PROPERTY(QString consoleDuration READ consoleDuration NOTIFY languageChanged)
    Q_PROPERTY(QString consolePaymentReceived READ consolePaymentReceived NOTIFY languageChanged)
    Q_PROPERTY(QString consolePaymentPending READ consolePaymentPending NOTIFY languageChanged)
    Q_PROPERTY(QString consolePaymentCancelled READ consolePaymentCancelled NOTIFY languageChanged)
    Q_PROPERTY(QString consolePaymentNotice READ consolePaymentNotice NOTIFY languageChanged)
    Q_PROPERTY(QString consoleOrderCountLabel READ consoleOrderCountLabel NOTIFY languageChanged)
    Q_PROPERTY(QString consoleNoOrders READ consoleNoOrders NOTIFY languageChanged)
    Q_PROPERTY(QString consoleNoOrdersBody READ consoleNoOrdersBody NOTIFY languageChanged)
    Q_PROPERTY(QString consoleOrdersUnavailable READ consoleOrdersUnavailable NOTIFY languageChanged)
    Q_PROPERTY(QString consoleOrdersUnavailableBody READ consoleOrdersUnavailableBody NOTIFY languageChanged)
    Q_PROPERTY(QString consoleOrderService READ consoleOrderService NOTIFY languageChanged)
    Q_PROPERTY(QString consoleOrderAmount READ consoleOrderAmount NOTIFY languageChanged)
    Q_PROPERTY(QString consoleOrderMethod READ consoleOrderMethod NOTIFY languageChanged)
    Q_PROPERTY(QString consoleOrderStatus READ consoleOrderStatus NOTIFY languageChanged)
    Q_PROPERTY(QString consoleOrderTime READ consoleOrderTime NOTIFY languageChanged)
    Q_PROPERTY(QString consoleStatusPaid READ consoleStatusPaid NOTIFY languageChanged)
    Q_PROPERTY(QString consoleStatusPending READ consoleStatusPending NOTIFY languageChanged)
    Q_PROPERTY(QString consoleStatusFailed READ consoleStatusFailed NOTIFY languageChanged)
    Q_PROPERTY(QString consoleStatusRefunded READ consoleStatusRefunded NOTIFY languageChanged)
    Q_PROPERTY(QString consoleStatusCancelled READ consoleStatusCancelled NOTIFY languageChanged)
    Q_PROPERTY(QString consolePageOf READ consolePageOf NOTIFY languageChanged)
    Q_PROPERTY(QString consolePayAlipay READ consolePayAlipay NOTIFY languageChanged)
    Q_PROPERTY(QString consolePayWechat READ consolePayWechat NOTIFY languageChanged)
    Q_PROPERTY(QString consolePayCard READ consolePayCard NOTIFY languageChanged)
    Q_PROPERTY(QString consoleNickname READ consoleNickname NOTIFY languageChanged)
    Q_PROPERTY(QString consoleNicknameHint READ consoleNicknameHint NOTIFY languageChanged)
    Q_PROPERTY(QString consoleNicknameRule READ consoleNicknameRule NOTIFY languageChanged)
    Q_PROPERTY(QString consoleNicknameSaved READ consoleNicknameSaved NOTIFY languageChanged)
    Q_PROPERTY(QString consoleChangeEmail READ consoleChangeEmail NOTIFY languageChanged)
    Q_PROPERTY(QString consoleCurrentEmail READ consoleCurrentEmail NOTIFY languageChanged)
    Q_PROPERTY(QString consoleNewEmailHint READ consoleNewEmailHint NOTIFY languageChanged)
    Q_PROPERTY(QString consoleEmailPending READ consoleEmailPending NOTIFY languageChanged)
    Q_PROPERTY(QString consoleChangePassword READ consoleChangePassword NOTIFY languageChanged)
    Q_PROPERTY(QString consoleCurrentPasswordHint READ consoleCurrentPasswordHint NOTIFY languageChanged)
    Q_PROPERTY(QString consoleNewPasswordHint READ consoleNewPasswordHint NOTIFY languageChanged)
    Q_PROPERTY(QString consoleConfirmPasswordHint READ consoleConfirmPasswordHint NOTIFY languageChanged)
    Q_PROPERTY(QString consolePasswordRule READ consolePasswordRule NOTIFY languageChanged)
    Q_PROPERTY(QString consolePasswordMismatch READ consolePasswordMismatch NOTIFY languageChanged)
    Q_PROPERTY(QString consolePasswordSaved READ consolePasswordSaved NOTIFY languageChanged)
    Q_PROPERTY(QString settingsTitle READ settingsTitle NOTIFY languageChanged)
    Q_PROPERTY(QString settingsKeepInTray READ settingsKeepInTray NOTIFY languageChanged)
    Q_PROPERTY(QString settingsKeepInTrayHint READ settingsKeepInTrayHint NOTIFY languageChanged)
    Q_PROPERTY(QString settingsStartWithSession READ settingsStartWithSession NOTIFY languageChanged)
    Q_PROPERTY(QString settingsStartWithSessionHint READ settingsStartWithSessionHint NOTIFY languageChanged)
    Q_PROPERTY(QString settingsKillSwitch READ settingsKillSwitch NOTIFY languageChanged)
    Q_PROPERTY(QString settingsKillSwitchHint READ settingsKillSwitchHint NOTIFY languageChanged)
    Q_PROPERTY(QString settingsKillSwitchLocalNetwork READ settingsKillSwitchLocalNetwork NOTIFY languageChanged)
    Q_PROPERTY(QString settingsKillSwitchLocalNetworkHint READ settingsKillSwitchLocalNetworkHint NOTIFY languageChanged)
    Q_PROPERTY(QString settingsNothingToSet READ settingsNothingToSet NOTIFY languageChanged)
    Q_PROPERTY(QString settingsSaveFailed READ settingsSaveFailed NOTIFY languageChanged)
    Q_PROPERTY(QString trayConnect READ trayConnect NOTIFY languageChanged)
    Q_PROPERTY(QString trayDisconnect READ trayDisconnect NOTIFY languageChanged)
    Q_PROPERTY(QString trayShowWindow READ trayShowWindow NOTIFY languageChanged)
    Q_PROPERTY(QString trayQuit READ trayQuit NOTIFY languageChanged)
    Q_PROPERTY(QString trayTraffic READ trayTraffic NOTIFY languageChanged)
    Q_PROPERTY(QString trayNoServer READ trayNoServer NOTIFY languageChanged)
    Q_PROPERTY(QString quitWhileConnectedTitle READ quitWhileConnectedTitle NOTIFY languageChanged)
    Q_PROPERTY(QString quitWhileConnectedBody READ quitWhileConnectedBody NOTIFY languageChanged)
    Q_PROPERTY(QString quitLeaveConnected READ quitLeaveConnected NOTIFY languageChanged)
    Q_PROPERTY(QString quitDisconnectFirst READ quitDisconnectFirst NOTIFY languageChanged)
    Q_PROPERTY(QString quitCancel READ quitCancel NOTIFY languageChanged)
    Q_PROPERTY(QString consoleSigningOut READ consoleSigningOut NOTIFY languageChanged)
    // Every visible text in the chosen language: menus, plans, the proxy screen, messages by code.
    Q_PROPERTY(QString menuProfile READ menuProfile NOTIFY languageChanged)
    Q_PROPERTY(QString menuProfileSubtitle READ menuProfileSubtitle NOTIFY languageChanged)
    Q_PROPERTY(QString menuSubscribe READ menuSubscribe NOTIFY languageChanged)
    Q_PROPERTY(QString menuSubscribeSubtitle READ menuSubscribeSubtitle NOTIFY languageChanged)
    Q_PROPERTY(QString proxyTitle READ proxyTitle NOTIFY languageChanged)
    Q_PROPERTY(QString menuProxySubtitle READ menuProxySubtitle NOTIFY languageChanged)
    Q_PROPERTY(QString menuAbout READ menuAbout NOTIFY languageChanged)
    Q_PROPERTY(QString menuHelp READ menuHelp NOTIFY languageChanged)
    Q_PROPERTY(QString menuShare READ menuShare NOTIFY languageChanged)
    Q_PROPERTY(QString menuLogout READ menuLogout NOTIFY languageChanged)
    Q_PROPERTY(QString menuOpen READ menuOpen NOTIFY languageChanged)
    Q_PROPERTY(QString menuDefaultName READ menuDefaultName NOTIFY languageChanged)
    Q_PROPERTY(QString retryAction READ retryAction NOTIFY languageChanged)
    Q_PROPERTY(QString navigateBack READ navigateBack NOTIFY languageChanged)
    Q_PROPERTY(QString showPassword READ showPassword NOTIFY languageChanged)
    Q_PROPERTY(QString hidePassword READ hidePassword NOTIFY languageChanged)
    Q_PROPERTY(QString languageToggleName READ languageToggleName NOTIFY languageChanged)
    Q_PROPERTY(QString loading READ loading NOTIFY languageChanged)
    Q_PROPERTY(QString dismissMessage READ dismissMessage NOTIFY languageChanged)
    Q_PROPERTY(QString registerStepOf READ registerStepOf NOTIFY languageChanged)
    Q_PROPERTY(QString consolePreviousPage READ consolePreviousPage NOTIFY languageChanged)
    Q_PROPERTY(QString consoleNextPage READ consoleNextPage NOTIFY languageChanged)
    Q_PROPERTY(QString consoleLoading READ consoleLoading NOTIFY languageChanged)
    Q_PROPERTY(QString consoleRemovingDevice READ consoleRemovingDevice NOTIFY languageChanged)
    Q_PROPERTY(QString consoleRemoveDeviceNamed READ consoleRemoveDeviceNamed NOTIFY languageChanged)
    Q_PROPERTY(QString consoleOrderRowName READ consoleOrderRowName NOTIFY languageChanged)
    Q_PROPERTY(QString choosePlanTitle READ choosePlanTitle NOTIFY languageChanged)
    Q_PROPERTY(QString subscribeSubtitle READ subscribeSubtitle NOTIFY languageChanged)
    Q_PROPERTY(QString subscribeNoPlans READ subscribeNoPlans NOTIFY languageChanged)
    Q_PROPERTY(QString subscribeCancelTitle READ subscribeCancelTitle NOTIFY languageChanged)
    Q_PROPERTY(QString subscribeCancelBody READ subscribeCancelBody NOTIFY languageChanged)
    Q_PROPERTY(QString subscribeOk READ subscribeOk NOTIFY languageChanged)
    Q_PROPERTY(QString subscribeNoSubscription READ subscribeNoSubscription NOTIFY languageChanged)
    Q_PROPERTY(QString subscribeCancel READ subscribeCancel NOTIFY languageChanged)
    Q_PROPERTY(QString subscribeCurrentPlan READ subscribeCurrentPlan NOTIFY languageChanged)
    Q_PROPERTY(QString subscribeRecommended READ subscribeRecommended NOTIFY languageChanged)
    Q_PROPERTY(QString subscribeActivePlan READ subscribeActivePlan NOTIFY languageChanged)
    Q_PROPERTY(QString subscribeActive READ subscribeActive NOTIFY languageChanged)
    Q_PROPERTY(QString subscribeExpires READ subscribeExpires NOTIFY languageChanged)
    Q_PROPERTY(QString subscribeNetworkError READ subscribeNetworkError NOTIFY languageChanged)
    Q_PROPERTY(QString subscribePending READ subscribePending NOTIFY languageChanged)
    Q_PROPERTY(QString planUnnamed READ planUnnamed NOTIFY languageChanged)
    Q_PROPERTY(QString planPerYear READ planPerYear NOTIFY languageChanged)
    Q_PROPERTY(QString planPerQuarter READ planPerQuarter NOTIFY languageChanged)
    Q_PROPERTY(QString planPerMonth READ planPerMonth NOTIFY languageChanged)
    Q_PROPERTY(QString planForDays READ planForDays NOTIFY languageChanged)
    Q_PROPERTY(QString planForOneDay READ planForOneDay NOTIFY languageChanged)
    Q_PROPERTY(QString planDevicesOne READ planDevicesOne NOTIFY languageChanged)
    Q_PROPERTY(QString planDevicesMany READ planDevicesMany NOTIFY languageChanged)
    Q_PROPERTY(QString planDaysChip READ planDaysChip NOTIFY languageChanged)
    Q_PROPERTY(QString planNoTimeLimit READ planNoTimeLimit NOTIFY languageChanged)
    Q_PROPERTY(QString planUnlimitedBandwidth READ planUnlimitedBandwidth NOTIFY languageChanged)
    Q_PROPERTY(QString planBandwidth READ planBandwidth NOTIFY languageChanged)
    Q_PROPERTY(QString planBest READ planBest NOTIFY languageChanged)
    Q_PROPERTY(QString consoleDeviceLimitOne READ consoleDeviceLimitOne NOTIFY languageChanged)
    Q_PROPERTY(QString consoleDurationOne READ consoleDurationOne NOTIFY languageChanged)
    Q_PROPERTY(QString registerContinue READ registerContinue NOTIFY languageChanged)
    Q_PROPERTY(QString registerPlansSubtitle READ registerPlansSubtitle NOTIFY languageChanged)
    Q_PROPERTY(QString registerPlansFailed READ registerPlansFailed NOTIFY languageChanged)
    Q_PROPERTY(QString registerGetStarted READ registerGetStarted NOTIFY languageChanged)
    Q_PROPERTY(QString registerSkip READ registerSkip NOTIFY languageChanged)
    Q_PROPERTY(QString registerFillAll READ registerFillAll NOTIFY languageChanged)
    Q_PROPERTY(QString registerFailed READ registerFailed NOTIFY languageChanged)
    Q_PROPERTY(QString proxyWhatTitle READ proxyWhatTitle NOTIFY languageChanged)
    Q_PROPERTY(QString proxyWhatBody READ proxyWhatBody NOTIFY languageChanged)
    Q_PROPERTY(QString proxyUnavailableTitle READ proxyUnavailableTitle NOTIFY languageChanged)
    Q_PROPERTY(QString proxyUnavailableBody READ proxyUnavailableBody NOTIFY languageChanged)
    Q_PROPERTY(QString proxyExpiredTitle READ proxyExpiredTitle NOTIFY languageChanged)
    Q_PROPERTY(QString proxyExpiredBody READ proxyExpiredBody NOTIFY languageChanged)
    Q_PROPERTY(QString proxyDisabledTitle READ proxyDisabledTitle NOTIFY languageChanged)
    Q_PROPERTY(QString proxyDisabledBody READ proxyDisabledBody NOTIFY languageChanged)
    Q_PROPERTY(QString proxyActive READ proxyActive NOTIFY languageChanged)
    Q_PROPERTY(QString proxyUntil READ proxyUntil NOTIFY languageChanged)
    Q_PROPERTY(QString proxyCopyLink READ proxyCopyLink NOTIFY languageChanged)
    Q_PROPERTY(QString proxyCopied READ proxyCopied NOTIFY languageChanged)
    Q_PROPERTY(QString proxySecretTitle READ proxySecretTitle NOTIFY languageChanged)
    Q_PROPERTY(QString proxySecretBody READ proxySecretBody NOTIFY languageChanged)
    Q_PROPERTY(QString proxyHowTitle READ proxyHowTitle NOTIFY languageChanged)
    Q_PROPERTY(QString proxyStepInstall READ proxyStepInstall NOTIFY languageChanged)
    Q_PROPERTY(QString proxyStepImport READ proxyStepImport NOTIFY languageChanged)
    Q_PROPERTY(QString proxyStepConnect READ proxyStepConnect NOTIFY languageChanged)
    Q_PROPERTY(QString proxyAutoUpdate READ proxyAutoUpdate NOTIFY languageChanged)
    Q_PROPERTY(QString updateNow READ updateNow NOTIFY languageChanged)
    Q_PROPERTY(QString updateAvailableTitle READ updateAvailableTitle NOTIFY languageChanged)
    Q_PROPERTY(QString updateInstalling READ updateInstalling NOTIFY languageChanged)
    Q_PROPERTY(QString updateOffer READ updateOffer NOTIFY languageChanged)
    Q_PROPERTY(QString updateVersionUnknown READ updateVersionUnknown NOTIFY languageChanged)
    Q_PROPERTY(QString errorNoBackend READ errorNoBackend NOTIFY languageChanged)
    Q_PROPERTY(QString errorNotSignedIn READ errorNotSignedIn NOTIFY languageChanged)
    Q_PROPERTY(QString errorNetwork READ errorNetwork NOTIFY languageChanged)
    Q_PROPERTY(QString errorGeneric READ errorGeneric NOTIFY languageChanged)
    Q_PROPERTY(QString authInvalidCredentials READ authInvalidCredentials NOTIFY languageChanged)
    Q_PROPERTY(QString authEmailNotConfirmed READ authEmailNotConfirmed NOTIFY languageChanged)
    Q_PROPERTY(QString authUserBanned READ authUserBanned NOTIFY languageChanged)
    Q_PROPERTY(QString authTooManyAttempts READ authTooManyAttempts NOTIFY languageChanged)
    Q_PROPERTY(QString authUserExists READ authUserExists NOTIFY languageChanged)
    Q_PROPERTY(QString authWeakPassword READ authWeakPassword NOTIFY languageChanged)
    Q_PROPERTY(QString authEmailExists READ authEmailExists NOTIFY languageChanged)
    Q_PROPERTY(QString authSessionEnded READ authSessionEnded NOTIFY languageChanged)
    Q_PROPERTY(QString loginNeedFields READ loginNeedFields NOTIFY languageChanged)
    Q_PROPERTY(QString loginFailed READ loginFailed NOTIFY languageChanged)
    Q_PROPERTY(QString consolePasswordTooShort READ consolePasswordTooShort NOTIFY languageChanged)
    Q_PROPERTY(QString consolePasswordUnchanged READ consolePasswordUnchanged NOTIFY languageChanged)
    Q_PROPERTY(QString consolePasswordWrong READ consolePasswordWrong NOTIFY languageChanged)
    Q_PROPERTY(QString consolePasswordUnverified READ consolePasswordUnverified NOTIFY languageChanged)
    Q_PROPERTY(QString consoleEmailInvalid READ consoleEmailInvalid NOTIFY languageChanged)
    Q_PROPERTY(QString consoleEmailUnchanged READ consoleEmailUnchanged NOTIFY languageChanged)
    Q_PROPERTY(QString consoleNicknameEmpty READ consoleNicknameEmpty NOTIFY languageChanged)
    Q_PROPERTY(QString consoleNicknameTooLong READ consoleNicknameTooLong NOTIFY languageChanged)
    Q_PROPERTY(QString reconnectAttempt READ reconnectAttempt NOTIFY languageChanged)
    Q_PROPERTY(QString reconnectFailedAfter READ reconnectFailedAfter NOTIFY languageChanged)
    Q_PROPERTY(QString reconnectWaitingForNetwork READ reconnectWaitingForNetwork NOTIFY languageChanged)
    Q_PROPERTY(QString reconnectNetworkRestored READ reconnectNetworkRestored NOTIFY languageChanged)
    Q_PROPERTY(QString reconnectGaveUp READ reconnectGaveUp NOTIFY languageChanged)
    Q_PROPERTY(QString dnsNotProtected READ dnsNotProtected NOTIFY languageChanged)
    Q_PROPERTY(QString dnsNotPushed READ dnsNotPushed NOTIFY languageChanged)
    Q_PROPERTY(QString noticeConnectedTitle READ noticeConnectedTitle NOTIFY languageChanged)
    Q_PROPERTY(QString noticeConnectedBody READ noticeConnectedBody NOTIFY languageChanged)
    Q_PROPERTY(QString noticeDisconnectedTitle READ noticeDisconnectedTitle NOTIFY languageChanged)
    Q_PROPERTY(QString noticeDisconnectedBody READ noticeDisconnectedBody NOTIFY languageChanged)
    Q_PROPERTY(QString noticeTheServer READ noticeTheServer NOTIFY languageChanged)
    Q_PROPERTY(QString engineInstallLinux READ engineInstallLinux NOTIFY languageChanged)
    Q_PROPERTY(QString engineInstallMacos READ engineInstallMacos NOTIFY languageChanged)
    Q_PROPERTY(QString engineCredentialsMissing READ engineCredentialsMissing NOTIFY languageChanged)
    Q_PROPERTY(QString engineDirectoriesFailed READ engineDirectoriesFailed NOTIFY languageChanged)
    Q_PROPERTY(QString engineWriteFailed READ engineWriteFailed NOTIFY languageChanged)
    Q_PROPERTY(QString engineNotAuthorized READ engineNotAuthorized NOTIFY languageChanged)
    Q_PROPERTY(QString engineLogUnreadable READ engineLogUnreadable NOTIFY languageChanged)
    Q_PROPERTY(QString engineCertificateRefused READ engineCertificateRefused NOTIFY languageChanged)
    Q_PROPERTY(QString engineStartFailed READ engineStartFailed NOTIFY languageChanged)
    Q_PROPERTY(QString engineTimedOut READ engineTimedOut NOTIFY languageChanged)
    Q_PROPERTY(QString engineLogMissing READ engineLogMissing NOTIFY languageChanged)
    Q_PROPERTY(QString engineUnsafeProfile READ engineUnsafeProfile NOTIFY languageChanged)
    Q_PROPERTY(QString engineChangedBeforeStart READ engineChangedBeforeStart NOTIFY languageChanged)
    Q_PROPERTY(QString engineUnsafeProgram READ engineUnsafeProgram NOTIFY languageChanged)
    Q_PROPERTY(QString updateInstallFailed READ updateInstallFailed NOTIFY languageChanged)
    Q_PROPERTY(QString updateCheckFailed READ updateCheckFailed NOTIFY languageChanged)
    Q_PROPERTY(QString updateAvailableFrom READ updateAvailableFrom NOTIFY languageChanged)
    Q_PROPERTY(QString updateUpToDate READ updateUpToDate NOTIFY languageChanged)
    Q_PROPERTY(QString updateDownloadFailed READ updateDownloadFailed NOTIFY languageChanged)
    Q_PROPERTY(QString updateDownloadStatus READ updateDownloadStatus NOTIFY languageChanged)
    Q_PROPERTY(QString updateHashMismatch READ updateHashMismatch NOTIFY languageChanged)
    Q_PROPERTY(QString updateInstalled READ updateInstalled NOTIFY languageChanged)
    Q_PROPERTY(QString updateCancelled READ updateCancelled NOTIFY languageChanged)
    Q_PROPERTY(QString checkoutNotConfigured READ checkoutNotConfigured NOTIFY languageChanged)
    Q_PROPERTY(QString checkoutFailedStatus READ checkoutFailedStatus NOTIFY languageChanged)
    Q_PROPERTY(QString checkoutFailedReason READ checkoutFailedReason NOTIFY languageChanged)
    Q_PROPERTY(QString checkoutNoUrl READ checkoutNoUrl NOTIFY languageChanged)
    Q_PROPERTY(QString checkoutNotStarted READ checkoutNotStarted NOTIFY languageChanged)
    Q_PROPERTY(QString checkoutInvalidUrl READ checkoutInvalidUrl NOTIFY languageChanged)
    Q_PROPERTY(QString checkoutOpenFailed READ checkoutOpenFailed NOTIFY languageChanged)
    Q_PROPERTY(QString checkoutNotSignedIn READ checkoutNotSignedIn NOTIFY languageChanged)
    Q_PROPERTY(QString closeAction READ closeAction NOTIFY languageChanged)
    Q_PROPERTY(QString engineFailedToStart READ engineFailedToStart NOTIFY languageChanged)
    Q_PROPERTY(QString engineMissing READ engineMissing NOTIFY languageChanged)
    Q_PROPERTY(QString engineNotPrepared READ engineNotPrepared NOTIFY languageChanged)

    Q_PROPERTY(QString accountLoadFailed READ accountLoadFailed NOTIFY languageChanged)
    Q_PROPERTY(QString accountLoadFailedBody READ accountLoadFailedBody NOTIFY languageChanged)
    Q_PROPERTY(QString sessionEnded READ sessionEnded NOTIFY languageChanged)
    Q_PROPERTY(QString consoleFreeTime READ consoleFreeTime NOTIFY languageChanged)
    Q_PROPERTY(QString subscribeRenew READ subscribeRenew NOTIFY languageChanged)
    Q_PROPERTY(QString subscribeFreeIncluded READ subscribeFreeIncluded NOTIFY languageChanged)

public:
    // Not default-constructible on purpose: QML would then make its own singleton instead of
    // calling create().
    explicit AppLocalizations(const QString& language, QObject* parent = nullptr);
    // Over another table (tests of the fallbacks).
    AppLocalizations(TextTable table, const QString& language, QObject* parent = nullptr);

    // The application's texts, in Chinese until switched; they live as long as the process.
    static AppLocalizations* instance();
    // The QML singleton: the application's instance, owned by C++.
    static AppLocalizations* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);

    // From this many days on a plan has no end worth naming: "No time limit".
    static constexpr int longPlanDays = 3650;

    // The table compiled into the App.
    static const TextTable& builtInTable();
    // "en" and "zh", in this order.
    static QStringList supportedLanguages();
    // The locale's canonical language code ("zh" for every Chinese locale); empty for none.
    static QString languageCodeFor(const QLocale& locale);
    // Tests against the fixed list of supportedLanguages(), not against the languages the table
    // holds. The C locale has an empty code, which is not in the list, so it counts as
    // unsupported.
    static bool isSupported(const QLocale& locale);
    // Replaces every "{name}" by its value, pair after pair; other placeholders stay.
    static QString fill(QString text, const Placeholders& pairs);

    // Gives the canonical code, which may differ from what was set: after setLanguage("zh_TW") it
    // returns "zh". A name QLocale does not know comes back as it was given. Passing the result on
    // to a method ending in "In" is fine, since making "zh" canonical again leaves it "zh".
    QString language() const { return m_language; }
    // Takes a language code or locale name; it is canonicalised like a locale's language.
    void setLanguage(const QString& language);

    // The text of `key` in the current language, else in English, else the key itself.
    QString text(const QString& key) const { return textIn(m_language, key); }
    // The lookup behind the other texts. It leaves the current language alone, so a text can be
    // read in another language without a signal. It also accepts a key that has no property of its
    // own; a key found in neither the language nor English is returned as the text, which makes a
    // misspelling visible on the screen instead of leaving a gap.
    Q_INVOKABLE QString textIn(const QString& language, const QString& key) const;

    // The parameterised texts in the current language.
    QString expirySoonBody(int hours) const { return expirySoonBodyIn(m_language, hours); }
    // Shares its name with the accessor of the key. Without an argument consoleLastSeen() returns
    // the pattern as the table has it, with any {when} still inside; with one it returns the
    // filled text. This overload is not invokable, so in QML the name means the string property,
    // and a binding has to use consoleLastSeenIn().
    QString consoleLastSeen(const QString& when) const { return consoleLastSeenIn(m_language, when); }
    // The name goes in as the one pair given to fill(), so a device whose own name contains
    // "{name}" is shown literally and is not filled a second time.
    QString consoleRemoveDeviceBody(const QString& name) const { return consoleRemoveDeviceBodyIn(m_language, name); }
    // The count is written by QString::number, in plain digits without group separators: 1000
    // appears as "1000" in either language.
    QString consoleDeviceCountLabel(int n) const { return consoleDeviceCountLabelIn(m_language, n); }
    // Both numbers are shown as given. Nothing here adds one to a zero-based index or compares
    // page with total, so consolePageOf(0, 3) would show a 0.
    QString consolePageOf(int page, int total) const { return consolePageOfIn(m_language, page, total); }
    // registerStepOf(2, 3) puts 2 for {step} and 3 for {total}. The two arguments have the same
    // type, so swapping them compiles.
    QString registerStepOf(int step, int total) const { return registerStepOfIn(m_language, step, total); }
    // There is no singular form here: a count of 1 is filled into the same pattern as a count of
    // 12, unlike in consoleDuration().
    QString consoleOrderCountLabel(int n) const { return consoleOrderCountLabelIn(m_language, n); }
    // Has no key or property of its own name. The result comes from the duration keys, so 1 gives
    // the one-day text, and longPlanDays or more gives the no-limit text instead of a number.
    QString consoleDaysCount(int n) const { return consoleDaysCountIn(m_language, n); }
    // The figure is text so that one which is no whole number can still be shown unchanged. A
    // whole number is parsed to choose among the three wordings.
    QString consoleDuration(const QString& n) const { return consoleDurationIn(m_language, n); }
    // Expects the bare figure: the singular is chosen by comparing the text with "1", so a value
    // such as "1.0" takes the plural pattern.
    QString consoleDeviceLimit(const QString& n) const { return consoleDeviceLimitIn(m_language, n); }
    // Fills the same {name} as consoleRemoveDeviceBody() but reads another key, so the two
    // wordings are translated separately.
    QString consoleRemoveDeviceNamed(const QString& name) const { return consoleRemoveDeviceNamedIn(m_language, name); }
    // Five strings in a row, which the compiler cannot tell apart: keep the order service, amount,
    // method, status, time. It is the order consoleOrderRowNameIn() takes after the language.
    QString consoleOrderRowName(const QString& service, const QString& amount, const QString& method,
                                const QString& status, const QString& time) const
    {
        return consoleOrderRowNameIn(m_language, service, amount, method, status, time);
    }

    // The same in a given language (QML passes `language`, see above).
    // Below one hour the minutes text, without a number.
    Q_INVOKABLE QString expirySoonBodyIn(const QString& language, int hours) const;
    // Inserts `when` as it comes. No date is formatted here, so the caller has to pass a wording
    // that already suits the given language.
    Q_INVOKABLE QString consoleLastSeenIn(const QString& language, const QString& when) const;
    // The language and the name are both strings, with the language first. Swapped, the device's
    // name would be looked up as a language, and the text would normally come out in English with
    // the language code in the name's place.
    Q_INVOKABLE QString consoleRemoveDeviceBodyIn(const QString& language, const QString& name) const;
    // Fills {n} in the key's pattern, whatever the count; zero has no wording of its own here, so
    // a screen that wants a different text for an empty list must choose it before calling.
    Q_INVOKABLE QString consoleDeviceCountLabelIn(const QString& language, int n) const;
    // Fills {page} first and {total} second. Since both values are digits, the first cannot
    // contain the second placeholder, and filling in sequence gives the same text as filling at
    // once.
    Q_INVOKABLE QString consolePageOfIn(const QString& language, int page, int total) const;
    // The placeholder for the current number is {step} here and not {page}; a pattern copied from
    // consolePageOf would keep its {page} unfilled.
    Q_INVOKABLE QString registerStepOfIn(const QString& language, int step, int total) const;
    // Uses the placeholder {n} as the device count does, but its own key, so orders and devices
    // can be worded differently.
    Q_INVOKABLE QString consoleOrderCountLabelIn(const QString& language, int n) const;
    // The day count beside the "time remaining" label: the consoleDuration text ("{n} days"),
    // since the label's own key has no {n}.
    Q_INVOKABLE QString consoleDaysCountIn(const QString& language, int n) const;
    // "1 day", "{n} days", and "No time limit" from longPlanDays on.
    Q_INVOKABLE QString consoleDurationIn(const QString& language, const QString& n) const;
    // "Up to 1 device", "Up to {n} devices".
    Q_INVOKABLE QString consoleDeviceLimitIn(const QString& language, const QString& n) const;
    // What a screen reader says of a device's remove button, and of an order row (its figures).
    Q_INVOKABLE QString consoleRemoveDeviceNamedIn(const QString& language, const QString& name) const;
    // Recognises the placeholders {service}, {amount}, {method}, {status} and {time} in the
    // pattern, in whatever order a translation puts them, and a name may occur twice or be left
    // out. The values are inserted as passed, so a status or method has to be translated by the
    // caller beforehand.
    Q_INVOKABLE QString consoleOrderRowNameIn(const QString& language, const QString& service, const QString& amount,
                                              const QString& method, const QString& status,
                                              const QString& time) const;
    // A server's country: the text of its country key when it is one of the catalogue's
    // nine, else the server's name.
    Q_INVOKABLE QString localizedCountryIn(const QString& language, const QString& countryKey,
                                           const QString& name) const;

    // One accessor per key.
    QString appTitle() const { return text(QStringLiteral("appTitle")); }
    // These accessors share one shape: the literal repeats the key, and text() looks it up at each
    // call. Adding a text takes an entry in the table for each language, a property and an
    // accessor. A slip in the literal compiles and shows the misspelled key on the screen, for
    // example "getStartd".
    QString getStarted() const { return text(QStringLiteral("getStarted")); }
    QString alreadyHaveAccount() const { return text(QStringLiteral("alreadyHaveAccount")); }
    // Its own key, apart from login and loginTitle below. Rewording one of them leaves the others
    // as they are.
    QString signIn() const { return text(QStringLiteral("signIn")); }
    QString welcomeTagline() const { return text(QStringLiteral("welcomeTagline")); }
    QString loginTitle() const { return text(QStringLiteral("loginTitle")); }
    QString loginSubtitle() const { return text(QStringLiteral("loginSubtitle")); }
    // The two hints are plain texts; this class sees no input and checks none.
    QString emailHint() const { return text(QStringLiteral("emailHint")); }
    QString passwordHint() const { return text(QStringLiteral("passwordHint")); }
    QString forgotPassword() const { return text(QStringLiteral("forgotPassword")); }
    // The name is a verb, yet the call only returns a text and signs nobody in. The same holds for
    // other accessors named like actions, such as signUp(), retry() and trayQuit().
    QString login() const { return text(QStringLiteral("login")); }
    QString noAccount() const { return text(QStringLiteral("noAccount")); }
    QString signUp() const { return text(QStringLiteral("signUp")); }
    QString signUpTitle() const { return text(QStringLiteral("signUpTitle")); }
    QString signUpSubtitle() const { return text(QStringLiteral("signUpSubtitle")); }
    QString nameHint() const { return text(QStringLiteral("nameHint")); }
    QString selectServer() const { return text(QStringLiteral("selectServer")); }
    // The word only. Neither this nor upload() carries a figure or a unit; a screen sets those
    // beside it.
    QString download() const { return text(QStringLiteral("download")); }
    QString upload() const { return text(QStringLiteral("upload")); }
    // Not to be mixed up with consoleDuration(): this key takes no number and has no singular or
    // no-limit variant.
    QString duration() const { return text(QStringLiteral("duration")); }
    QString noLogPolicy() const { return text(QStringLiteral("noLogPolicy")); }
    QString ultraFast() const { return text(QStringLiteral("ultraFast")); }
    // A key doubles as a C++ function name and a property name, so it may hold digits after the
    // first character, as here, but no dots, hyphens or spaces.
    QString aes256() const { return text(QStringLiteral("aes256")); }
    // The class keeps no connection state. Which of the status texts applies is the caller's
    // choice, and calling one of them says nothing about whether that status holds.
    QString statusConnected() const { return text(QStringLiteral("statusConnected")); }
    QString statusAuthorizing() const { return text(QStringLiteral("statusAuthorizing")); }
    QString statusConnecting() const { return text(QStringLiteral("statusConnecting")); }
    QString statusDisconnecting() const { return text(QStringLiteral("statusDisconnecting")); }
    // A separate key from errorVpnPermissionDenied() below; a change of wording in one does not
    // reach the other.
    QString statusPermissionDenied() const { return text(QStringLiteral("statusPermissionDenied")); }
    QString statusError() const { return text(QStringLiteral("statusError")); }
    QString statusNotConnected() const { return text(QStringLiteral("statusNotConnected")); }
    QString statusReconnecting() const { return text(QStringLiteral("statusReconnecting")); }
    // A state added to this group needs its own key. Until a language has an entry for it, that
    // language shows the English text for this one status, while the rest stay translated.
    QString statusTrafficBlocked() const { return text(QStringLiteral("statusTrafficBlocked")); }
    // Texts for errors take no reason or code. The result depends on nothing but the language and
    // the table, so any detail has to be added by the caller.
    QString errorVpnPermissionDenied() const { return text(QStringLiteral("errorVpnPermissionDenied")); }
    QString errorVpnConnection() const { return text(QStringLiteral("errorVpnConnection")); }
    QString errorLoadConfig() const { return text(QStringLiteral("errorLoadConfig")); }
    // No mapping from a failure to its text is kept here. Code that shows a failure has to pick
    // the accessor, and a failure without one needs a key added before it can be worded in both
    // languages.
    QString failureNotAuthenticated() const { return text(QStringLiteral("failureNotAuthenticated")); }
    // Reads a different key from failureNoEntitlement(), so the caller must decide which of the
    // two cases it has; neither falls back to the other.
    QString failureNoSubscription() const { return text(QStringLiteral("failureNoSubscription")); }
    QString failureDeviceLimitReached() const { return text(QStringLiteral("failureDeviceLimitReached")); }
    QString failureDeviceConflict() const { return text(QStringLiteral("failureDeviceConflict")); }
    QString failureServerUnavailable() const { return text(QStringLiteral("failureServerUnavailable")); }
    QString failurePoolExhausted() const { return text(QStringLiteral("failurePoolExhausted")); }
    QString failureAccountDisabled() const { return text(QStringLiteral("failureAccountDisabled")); }
    QString failureDeviceUnidentified() const { return text(QStringLiteral("failureDeviceUnidentified")); }
    // One of several keys ending in NoBackend, with catalogNoBackend, consoleReasonNoBackend and
    // errorNoBackend. They are looked up separately, so a common change of wording has to be made
    // in each entry.
    QString failureNoBackend() const { return text(QStringLiteral("failureNoBackend")); }
    QString failureTransient() const { return text(QStringLiteral("failureTransient")); }
    QString failureNoEntitlement() const { return text(QStringLiteral("failureNoEntitlement")); }
    // The fallback works key by key: if this text were absent in Chinese, it alone would appear in
    // English among Chinese ones.
    QString failurePremiumNodeRequired() const { return text(QStringLiteral("failurePremiumNodeRequired")); }
    QString freeTierLabel() const { return text(QStringLiteral("freeTierLabel")); }
    // Returns wording and no decision; whether a node is locked has to be known before this text
    // is used.
    QString premiumNodeLocked() const { return text(QStringLiteral("premiumNodeLocked")); }
    QString powerStopReconnecting() const { return text(QStringLiteral("powerStopReconnecting")); }
    QString powerPleaseWait() const { return text(QStringLiteral("powerPleaseWait")); }
    // This class has no method that fills this text. If the table's entry holds a placeholder, it
    // comes back with its braces, and C++ code can put the value in with fill(). That function is
    // not invokable, so QML has to replace the placeholder itself.
    QString powerConnectingTo() const { return text(QStringLiteral("powerConnectingTo")); }
    QString powerConnectedTo() const { return text(QStringLiteral("powerConnectedTo")); }
    QString powerReconnectingTo() const { return text(QStringLiteral("powerReconnectingTo")); }
    // Gives the table's text for this key and not the name of a server, which this class does not
    // hold.
    QString serverChipName() const { return text(QStringLiteral("serverChipName")); }
    // Two whole texts cover the selected row, plain and locked. Keeping them as separate keys
    // spares the translations from being joined out of parts, whose order may differ between
    // languages.
    QString serverRowSelected() const { return text(QStringLiteral("serverRowSelected")); }
    QString serverRowSelectedLocked() const { return text(QStringLiteral("serverRowSelectedLocked")); }
    // The purchase texts have keys apart from consoleStatusPaid() and its neighbours, so the
    // outcome of a purchase and the status of an order can be worded differently.
    QString purchasePaid() const { return text(QStringLiteral("purchasePaid")); }
    QString purchasePending() const { return text(QStringLiteral("purchasePending")); }
    QString purchaseCancelled() const { return text(QStringLiteral("purchaseCancelled")); }
    QString purchaseFailed() const { return text(QStringLiteral("purchaseFailed")); }
    // Reads like a flag but is a string. In a QML condition a string that is not empty counts as
    // true, so testing this property would say nothing about whether anything was sent.
    QString resetSent() const { return text(QStringLiteral("resetSent")); }
    QString resetSentHint() const { return text(QStringLiteral("resetSentHint")); }
    QString resetNeedEmail() const { return text(QStringLiteral("resetNeedEmail")); }
    QString resetFailed() const { return text(QStringLiteral("resetFailed")); }
    QString confirmEmailTitle() const { return text(QStringLiteral("confirmEmailTitle")); }
    // No address is inserted here. If the entry has a placeholder for one, it is returned
    // unfilled.
    QString confirmEmailSentTo() const { return text(QStringLiteral("confirmEmailSentTo")); }
    QString confirmEmailHint() const { return text(QStringLiteral("confirmEmailHint")); }
    QString confirmEmailResend() const { return text(QStringLiteral("confirmEmailResend")); }
    // Easily confused with confirmEmailResend(): the two keys differ in their last letter, and
    // since both exist, using the wrong one produces a valid text and no visible key.
    QString confirmEmailResent() const { return text(QStringLiteral("confirmEmailResent")); }
    QString confirmEmailResendFailed() const { return text(QStringLiteral("confirmEmailResendFailed")); }
    QString confirmEmailGoLogin() const { return text(QStringLiteral("confirmEmailGoLogin")); }
    // The catalogue texts are independent entries, and the class does not track which of them
    // applies. A screen that moves from loading to empty or failed has to switch accessors itself.
    QString catalogLoading() const { return text(QStringLiteral("catalogLoading")); }
    QString catalogNoBackend() const { return text(QStringLiteral("catalogNoBackend")); }
    QString catalogEmpty() const { return text(QStringLiteral("catalogEmpty")); }
    QString catalogNoneSupported() const { return text(QStringLiteral("catalogNoneSupported")); }
    QString catalogFailed() const { return text(QStringLiteral("catalogFailed")); }
    // There is also a retryAction() with a key of its own. Both must be present in a language, or
    // the missing one appears in English there.
    QString retry() const { return text(QStringLiteral("retry")); }
    // No time is computed or inserted here; the class has no clock, and the remaining time has to
    // come from the caller.
    QString freeTimeLeft() const { return text(QStringLiteral("freeTimeLeft")); }
    QString freeTimeExpired() const { return text(QStringLiteral("freeTimeExpired")); }
    QString expirySoonTitle() const { return text(QStringLiteral("expirySoonTitle")); }
    // The pattern as stored, before any number is put in. To show a figure use expirySoonBodyIn(),
    // which fills {n} and switches to the minutes text below one hour.
    QString expirySoonBodyHours() const { return text(QStringLiteral("expirySoonBodyHours")); }
    // expirySoonBodyIn() returns this entry without filling it, so a {n} written into it would be
    // shown with its braces.
    QString expirySoonBodyMinutes() const { return text(QStringLiteral("expirySoonBodyMinutes")); }
    // Title and body are two lookups. The fallback is decided for each, so if one is missing from
    // a language, an English title can stand over a translated body or the other way round.
    QString expiryEndedTitle() const { return text(QStringLiteral("expiryEndedTitle")); }
    QString expiryEndedBody() const { return text(QStringLiteral("expiryEndedBody")); }
    QString expirySeePlans() const { return text(QStringLiteral("expirySeePlans")); }
    // The unit on its own, in one form for every count. Where the singular matters,
    // consoleDurationIn() picks a whole phrase instead of joining a number and a unit.
    QString unitDays() const { return text(QStringLiteral("unitDays")); }
    QString unitHours() const { return text(QStringLiteral("unitHours")); }
    QString unitMinutes() const { return text(QStringLiteral("unitMinutes")); }
    // localizedCountryIn() does not call these accessors: it passes the server's country key
    // straight to textIn(). A key renamed in the table therefore has to be renamed in the server
    // data, in isCountryKey() and here.
    QString countryUnitedStates() const { return text(QStringLiteral("countryUnitedStates")); }
    QString countryUnitedKingdom() const { return text(QStringLiteral("countryUnitedKingdom")); }
    QString countryGermany() const { return text(QStringLiteral("countryGermany")); }
    QString countryJapan() const { return text(QStringLiteral("countryJapan")); }
    QString countrySingapore() const { return text(QStringLiteral("countrySingapore")); }
    QString countryAustralia() const { return text(QStringLiteral("countryAustralia")); }
    QString countryCanada() const { return text(QStringLiteral("countryCanada")); }
    QString countryNetherlands() const { return text(QStringLiteral("countryNetherlands")); }
    // For a further country the table entry and an accessor are not enough for
    // localizedCountryIn(): isCountryKey() must accept the key as well, or the method keeps
    // returning the server's name.
    QString countryHongKong() const { return text(QStringLiteral("countryHongKong")); }
    QString consoleTitle() const { return text(QStringLiteral("consoleTitle")); }
    QString consoleOverview() const { return text(QStringLiteral("consoleOverview")); }
    QString consoleDevices() const { return text(QStringLiteral("consoleDevices")); }
    QString consolePlans() const { return text(QStringLiteral("consolePlans")); }
    QString consoleOrders() const { return text(QStringLiteral("consoleOrders")); }
    QString consoleAccount() const { return text(QStringLiteral("consoleAccount")); }
    // Three keys belong to signing out: this one, consoleSignOutConfirm() and consoleSigningOut()
    // further down. Each is fixed wording, and the caller moves from one to the next.
    QString consoleSignOut() const { return text(QStringLiteral("consoleSignOut")); }
    QString consoleSignOutConfirm() const { return text(QStringLiteral("consoleSignOutConfirm")); }
    // The console has its own cancel text; quitCancel() and subscribeCancel() read other keys.
    // Changing this entry leaves those dialogs as they are.
    QString consoleCancel() const { return text(QStringLiteral("consoleCancel")); }
    QString consoleSave() const { return text(QStringLiteral("consoleSave")); }
    QString consoleRemove() const { return text(QStringLiteral("consoleRemove")); }
    // Separate from errorGeneric(), which has its own entry in the table.
    QString consoleGenericError() const { return text(QStringLiteral("consoleGenericError")); }
    QString consoleNoPlan() const { return text(QStringLiteral("consoleNoPlan")); }
    QString consoleActivePlan() const { return text(QStringLiteral("consoleActivePlan")); }
    QString consoleStatusActive() const { return text(QStringLiteral("consoleStatusActive")); }
    QString consoleStatusInactive() const { return text(QStringLiteral("consoleStatusInactive")); }
    QString consoleExpires() const { return text(QStringLiteral("consoleExpires")); }
    // A label without a number. The count shown beside it comes from consoleDaysCountIn(), so
    // putting a {n} into this entry would leave it unfilled.
    QString consoleDaysLeft() const { return text(QStringLiteral("consoleDaysLeft")); }
    QString consoleExpiredToday() const { return text(QStringLiteral("consoleExpiredToday")); }
    // Carries no figures: the number of devices in use and the limit are not known here, and no
    // method of this class fills this key.
    QString consoleDeviceUsage() const { return text(QStringLiteral("consoleDeviceUsage")); }
    QString consoleChoosePlan() const { return text(QStringLiteral("consoleChoosePlan")); }
    QString consoleManageDevices() const { return text(QStringLiteral("consoleManageDevices")); }
    // A key apart from subscribeRenew(), so the two places can differ in length or tone.
    QString consoleRenew() const { return text(QStringLiteral("consoleRenew")); }
    // The reason has to be chosen by the caller; none of these texts is used as a default for
    // another. consoleReasonNone() is an ordinary entry too and not an empty string.
    QString consoleReasonExpired() const { return text(QStringLiteral("consoleReasonExpired")); }
    QString consoleReasonUnverified() const { return text(QStringLiteral("consoleReasonUnverified")); }
    QString consoleReasonNoBackend() const { return text(QStringLiteral("consoleReasonNoBackend")); }
    QString consoleReasonNone() const { return text(QStringLiteral("consoleReasonNone")); }
    QString consoleDevicesSubtitle() const { return text(QStringLiteral("consoleDevicesSubtitle")); }
    QString consoleOrdersSubtitle() const { return text(QStringLiteral("consoleOrdersSubtitle")); }
    QString consoleAccountSubtitle() const { return text(QStringLiteral("consoleAccountSubtitle")); }
    // The overload without an argument, which the property reads. It returns the unfilled pattern,
    // so leaving out the count in C++ still compiles and shows {n} on the screen.
    QString consoleDeviceCountLabel() const { return text(QStringLiteral("consoleDeviceCountLabel")); }
    QString consoleNoDevices() const { return text(QStringLiteral("consoleNoDevices")); }
    QString consoleNoDevicesBody() const { return text(QStringLiteral("consoleNoDevicesBody")); }
    // The text for a list that could not be had is a different key from consoleNoDevices(), which
    // lets a screen keep a failed request apart from an empty list.
    QString consoleDevicesUnavailable() const { return text(QStringLiteral("consoleDevicesUnavailable")); }
    QString consoleDevicesUnavailableBody() const { return text(QStringLiteral("consoleDevicesUnavailableBody")); }
    QString consoleUnknownDevice() const { return text(QStringLiteral("consoleUnknownDevice")); }
    // QML sees this version, the pattern. Assigning the property to a label shows the placeholder;
    // the time goes in through consoleLastSeenIn().
    QString consoleLastSeen() const { return text(QStringLiteral("consoleLastSeen")); }
    QString consoleRemoveDevice() const { return text(QStringLiteral("consoleRemoveDevice")); }
    // Unfilled like the other patterns. The device's name is put in by
    // consoleRemoveDeviceBodyIn(), which looks for the placeholder {name}, so a translation must
    // keep that spelling.
    QString consoleRemoveDeviceBody() const { return text(QStringLiteral("consoleRemoveDeviceBody")); }
    QString consoleDeviceRemoved() const { return text(QStringLiteral("consoleDeviceRemoved")); }
    QString consoleDeviceActive() const { return text(QStringLiteral("consoleDeviceActive")); }
    QString consoleNoPlans() const { return text(QStringLiteral("consoleNoPlans")); }
    QString consoleNoPlansBody() const { return text(QStringLiteral("consoleNoPlansBody")); }
    QString consoleUnnamedPlan() const { return text(QStringLiteral("consoleUnnamedPlan")); }
    // Kept apart from consoleCurrentPlanAction() and from subscribeCurrentPlan(), so a label and a
    // button for the current plan need not share a wording.
    QString consoleCurrentPlan() const { return text(QStringLiteral("consoleCurrentPlan")); }
    QString consoleCurrentPlanAction() const { return text(QStringLiteral("consoleCurrentPlanAction")); }
    QString consoleFreePlanAction() const { return text(QStringLiteral("consoleFreePlanAction")); }
    QString consoleFree() const { return text(QStringLiteral("consoleFree")); }
    // The plural pattern. Filling it by hand with "1" would miss the singular, which
    // consoleDeviceLimitIn() takes from consoleDeviceLimitOne.
    QString consoleDeviceLimit() const { return text(QStringLiteral("consoleDeviceLimit")); }
    // The plural pattern for days, used by consoleDurationIn() and, through it, by
    // consoleDaysCountIn(). Removing its {n} would take the number out of both.
    QString consoleDuration() const { return text(QStringLiteral("consoleDuration")); }
    QString consolePaymentReceived() const { return text(QStringLiteral("consolePaymentReceived")); }
    QString consolePaymentPending() const { return text(QStringLiteral("consolePaymentPending")); }
    QString consolePaymentCancelled() const { return text(QStringLiteral("consolePaymentCancelled")); }
    QString consolePaymentNotice() const { return text(QStringLiteral("consolePaymentNotice")); }
    // The pattern alone. The overload with an int, or consoleOrderCountLabelIn() in QML, puts the
    // count in.
    QString consoleOrderCountLabel() const { return text(QStringLiteral("consoleOrderCountLabel")); }
    QString consoleNoOrders() const { return text(QStringLiteral("consoleNoOrders")); }
    QString consoleNoOrdersBody() const { return text(QStringLiteral("consoleNoOrdersBody")); }
    QString consoleOrdersUnavailable() const { return text(QStringLiteral("consoleOrdersUnavailable")); }
    QString consoleOrdersUnavailableBody() const { return text(QStringLiteral("consoleOrdersUnavailableBody")); }
    // Labels for the five figures of an order. They are not inserted by consoleOrderRowNameIn(),
    // whose pattern carries its own wording around the values.
    QString consoleOrderService() const { return text(QStringLiteral("consoleOrderService")); }
    QString consoleOrderAmount() const { return text(QStringLiteral("consoleOrderAmount")); }
    QString consoleOrderMethod() const { return text(QStringLiteral("consoleOrderMethod")); }
    QString consoleOrderStatus() const { return text(QStringLiteral("consoleOrderStatus")); }
    QString consoleOrderTime() const { return text(QStringLiteral("consoleOrderTime")); }
    // consoleOrderRowNameIn() inserts the status as it receives it, so a caller wanting it in the
    // chosen language has to pass a text such as this one and not a raw code.
    QString consoleStatusPaid() const { return text(QStringLiteral("consoleStatusPaid")); }
    QString consoleStatusPending() const { return text(QStringLiteral("consoleStatusPending")); }
    QString consoleStatusFailed() const { return text(QStringLiteral("consoleStatusFailed")); }
    QString consoleStatusRefunded() const { return text(QStringLiteral("consoleStatusRefunded")); }
    QString consoleStatusCancelled() const { return text(QStringLiteral("consoleStatusCancelled")); }
    // Holds {page} and {total} for consolePageOfIn(). Their order in the pattern is free, because
    // they are replaced by name and not by position.
    QString consolePageOf() const { return text(QStringLiteral("consolePageOf")); }
    // Names of payment methods are table entries like the rest, so they can differ by language.
    // Which one belongs to an order is decided by the caller.
    QString consolePayAlipay() const { return text(QStringLiteral("consolePayAlipay")); }
    QString consolePayWechat() const { return text(QStringLiteral("consolePayWechat")); }
    QString consolePayCard() const { return text(QStringLiteral("consolePayCard")); }
    QString consoleNickname() const { return text(QStringLiteral("consoleNickname")); }
    QString consoleNicknameHint() const { return text(QStringLiteral("consoleNicknameHint")); }
    // Describes the rule and does not apply it: no limit is read from this text. If the limit
    // changes in the code that checks it, the entry has to be changed by hand in each language.
    QString consoleNicknameRule() const { return text(QStringLiteral("consoleNicknameRule")); }
    QString consoleNicknameSaved() const { return text(QStringLiteral("consoleNicknameSaved")); }
    QString consoleChangeEmail() const { return text(QStringLiteral("consoleChangeEmail")); }
    QString consoleCurrentEmail() const { return text(QStringLiteral("consoleCurrentEmail")); }
    QString consoleNewEmailHint() const { return text(QStringLiteral("consoleNewEmailHint")); }
    // A pending change is only worded here. The class holds no address, and a placeholder for one
    // would stay unfilled.
    QString consoleEmailPending() const { return text(QStringLiteral("consoleEmailPending")); }
    QString consoleChangePassword() const { return text(QStringLiteral("consoleChangePassword")); }
    QString consoleCurrentPasswordHint() const { return text(QStringLiteral("consoleCurrentPasswordHint")); }
    QString consoleNewPasswordHint() const { return text(QStringLiteral("consoleNewPasswordHint")); }
    QString consoleConfirmPasswordHint() const { return text(QStringLiteral("consoleConfirmPasswordHint")); }
    // As with the nickname rule, a number written in this text is not tied to the check it
    // describes.
    QString consolePasswordRule() const { return text(QStringLiteral("consolePasswordRule")); }
    // Nothing is compared here; the caller does that and then asks for the text.
    QString consolePasswordMismatch() const { return text(QStringLiteral("consolePasswordMismatch")); }
    QString consolePasswordSaved() const { return text(QStringLiteral("consolePasswordSaved")); }
    QString settingsTitle() const { return text(QStringLiteral("settingsTitle")); }
    // The label of a setting and not its value. The same goes for settingsStartWithSession() and
    // settingsKillSwitch(): the property changes with the language and not when the setting is
    // switched.
    QString settingsKeepInTray() const { return text(QStringLiteral("settingsKeepInTray")); }
    QString settingsKeepInTrayHint() const { return text(QStringLiteral("settingsKeepInTrayHint")); }
    QString settingsStartWithSession() const { return text(QStringLiteral("settingsStartWithSession")); }
    QString settingsStartWithSessionHint() const { return text(QStringLiteral("settingsStartWithSessionHint")); }
    // Four keys begin with this name: the setting, its hint, and the local network setting with
    // its hint. A key cut short at one of these points is still valid and returns another entry's
    // text.
    QString settingsKillSwitch() const { return text(QStringLiteral("settingsKillSwitch")); }
    QString settingsKillSwitchHint() const { return text(QStringLiteral("settingsKillSwitchHint")); }
    QString settingsKillSwitchLocalNetwork() const { return text(QStringLiteral("settingsKillSwitchLocalNetwork")); }
    // Differs from the accessor above by the ending Hint in both the name and the literal. Without
    // it in the literal the label would be shown twice and no missing key would appear.
    QString settingsKillSwitchLocalNetworkHint() const
    {
        return text(QStringLiteral("settingsKillSwitchLocalNetworkHint"));
    }
    QString settingsNothingToSet() const { return text(QStringLiteral("settingsNothingToSet")); }
    QString settingsSaveFailed() const { return text(QStringLiteral("settingsSaveFailed")); }
    // C++ code that stores this text, in a menu entry for instance, holds a copy in the language
    // of that moment. It has to fetch the text again on languageChanged(); only QML bindings do so
    // by themselves.
    QString trayConnect() const { return text(QStringLiteral("trayConnect")); }
    QString trayDisconnect() const { return text(QStringLiteral("trayDisconnect")); }
    QString trayShowWindow() const { return text(QStringLiteral("trayShowWindow")); }
    QString trayQuit() const { return text(QStringLiteral("trayQuit")); }
    // Returns the stored text and no traffic figures. Where the entry holds placeholders, the
    // caller fills them.
    QString trayTraffic() const { return text(QStringLiteral("trayTraffic")); }
    QString trayNoServer() const { return text(QStringLiteral("trayNoServer")); }
    QString quitWhileConnectedTitle() const { return text(QStringLiteral("quitWhileConnectedTitle")); }
    QString quitWhileConnectedBody() const { return text(QStringLiteral("quitWhileConnectedBody")); }
    // The dialog's choices are worded here and carried out elsewhere: reading this text or
    // quitDisconnectFirst() has no effect on the connection.
    QString quitLeaveConnected() const { return text(QStringLiteral("quitLeaveConnected")); }
    QString quitDisconnectFirst() const { return text(QStringLiteral("quitDisconnectFirst")); }
    QString quitCancel() const { return text(QStringLiteral("quitCancel")); }
    QString consoleSigningOut() const { return text(QStringLiteral("consoleSigningOut")); }
    // Every visible text in the chosen language.
    QString menuProfile() const { return text(QStringLiteral("menuProfile")); }
    // Title and subtitle of a menu entry are separate keys, so an entry added to the menu needs
    // both, in each language.
    QString menuProfileSubtitle() const { return text(QStringLiteral("menuProfileSubtitle")); }
    QString menuSubscribe() const { return text(QStringLiteral("menuSubscribe")); }
    QString menuSubscribeSubtitle() const { return text(QStringLiteral("menuSubscribeSubtitle")); }
    // There is no menuProxy key beside menuProxySubtitle(). This title is the one proxy title
    // among the menu texts, so rewording it affects each place that uses it.
    QString proxyTitle() const { return text(QStringLiteral("proxyTitle")); }
    QString menuProxySubtitle() const { return text(QStringLiteral("menuProxySubtitle")); }
    QString menuAbout() const { return text(QStringLiteral("menuAbout")); }
    QString menuHelp() const { return text(QStringLiteral("menuHelp")); }
    QString menuShare() const { return text(QStringLiteral("menuShare")); }
    QString menuLogout() const { return text(QStringLiteral("menuLogout")); }
    QString menuOpen() const { return text(QStringLiteral("menuOpen")); }
    // A fixed text from the table; the user's own name does not pass through here.
    QString menuDefaultName() const { return text(QStringLiteral("menuDefaultName")); }
    // Another key than retry() above, which stays unchanged when this one is reworded.
    QString retryAction() const { return text(QStringLiteral("retryAction")); }
    QString navigateBack() const { return text(QStringLiteral("navigateBack")); }
    QString showPassword() const { return text(QStringLiteral("showPassword")); }
    QString hidePassword() const { return text(QStringLiteral("hidePassword")); }
    // Returns a text and switches nothing. The language is changed through the `language` property
    // or setLanguage(), after which this text is read again like the others.
    QString languageToggleName() const { return text(QStringLiteral("languageToggleName")); }
    // One of three loading texts, with catalogLoading() and consoleLoading(), each with its own
    // entry.
    QString loading() const { return text(QStringLiteral("loading")); }
    QString dismissMessage() const { return text(QStringLiteral("dismissMessage")); }
    // The counterpart of consolePageOf() for the registration steps. It gives the raw pattern; the
    // numbers are put in by registerStepOfIn().
    QString registerStepOf() const { return text(QStringLiteral("registerStepOf")); }
    QString consolePreviousPage() const { return text(QStringLiteral("consolePreviousPage")); }
    QString consoleNextPage() const { return text(QStringLiteral("consoleNextPage")); }
    QString consoleLoading() const { return text(QStringLiteral("consoleLoading")); }
    QString consoleRemovingDevice() const { return text(QStringLiteral("consoleRemovingDevice")); }
    // The pattern with the device's name still to be filled in. A screen reader given this
    // property would read out the placeholder, so use consoleRemoveDeviceNamedIn() there.
    QString consoleRemoveDeviceNamed() const { return text(QStringLiteral("consoleRemoveDeviceNamed")); }
    // The pattern that consoleOrderRowNameIn() scans. A placeholder misspelled in it, such as
    // {amout}, matches none of the five values and is left in the result, where it can be seen or
    // heard.
    QString consoleOrderRowName() const { return text(QStringLiteral("consoleOrderRowName")); }
    QString choosePlanTitle() const { return text(QStringLiteral("choosePlanTitle")); }
    QString subscribeSubtitle() const { return text(QStringLiteral("subscribeSubtitle")); }
    QString subscribeNoPlans() const { return text(QStringLiteral("subscribeNoPlans")); }
    // The texts around cancelling use different keys for the title, the body and the buttons.
    // subscribeCancel() is a separate entry again and does not supply the title.
    QString subscribeCancelTitle() const { return text(QStringLiteral("subscribeCancelTitle")); }
    QString subscribeCancelBody() const { return text(QStringLiteral("subscribeCancelBody")); }
    QString subscribeOk() const { return text(QStringLiteral("subscribeOk")); }
    QString subscribeNoSubscription() const { return text(QStringLiteral("subscribeNoSubscription")); }
    QString subscribeCancel() const { return text(QStringLiteral("subscribeCancel")); }
    // Three near names follow one another in this group: the current plan, the active plan and
    // plain active. All are valid keys, so a mix-up does not show as a raw key.
    QString subscribeCurrentPlan() const { return text(QStringLiteral("subscribeCurrentPlan")); }
    QString subscribeRecommended() const { return text(QStringLiteral("subscribeRecommended")); }
    QString subscribeActivePlan() const { return text(QStringLiteral("subscribeActivePlan")); }
    QString subscribeActive() const { return text(QStringLiteral("subscribeActive")); }
    // Takes no date. If the entry leaves room for one, the caller has to put it in.
    QString subscribeExpires() const { return text(QStringLiteral("subscribeExpires")); }
    QString subscribeNetworkError() const { return text(QStringLiteral("subscribeNetworkError")); }
    QString subscribePending() const { return text(QStringLiteral("subscribePending")); }
    QString planUnnamed() const { return text(QStringLiteral("planUnnamed")); }
    // The period is not worked out here. A caller has to decide from the plan's length which of
    // the year, quarter, month and day texts fits.
    QString planPerYear() const { return text(QStringLiteral("planPerYear")); }
    QString planPerQuarter() const { return text(QStringLiteral("planPerQuarter")); }
    QString planPerMonth() const { return text(QStringLiteral("planPerMonth")); }
    // Nothing in this class chooses between this text and planForOneDay(), or fills a count into
    // it. The choice that consoleDurationIn() makes for its own keys has to be made by the caller
    // here.
    QString planForDays() const { return text(QStringLiteral("planForDays")); }
    QString planForOneDay() const { return text(QStringLiteral("planForOneDay")); }
    // The same goes for the two device texts: the caller picks the singular or the plural, while
    // consoleDeviceLimitIn() uses other keys.
    QString planDevicesOne() const { return text(QStringLiteral("planDevicesOne")); }
    QString planDevicesMany() const { return text(QStringLiteral("planDevicesMany")); }
    QString planDaysChip() const { return text(QStringLiteral("planDaysChip")); }
    // Used in two ways: through this property, and as the result of consoleDurationIn() from
    // longPlanDays on. The wording therefore has to stand alone, without a number before it.
    QString planNoTimeLimit() const { return text(QStringLiteral("planNoTimeLimit")); }
    // A whole text for the unlimited case, so that no number standing for "unlimited" needs to be
    // put into planBandwidth().
    QString planUnlimitedBandwidth() const { return text(QStringLiteral("planUnlimitedBandwidth")); }
    QString planBandwidth() const { return text(QStringLiteral("planBandwidth")); }
    QString planBest() const { return text(QStringLiteral("planBest")); }
    // What consoleDeviceLimitIn() returns for "1". It is returned without filling, so the figure
    // has to be written into the text itself.
    QString consoleDeviceLimitOne() const { return text(QStringLiteral("consoleDeviceLimitOne")); }
    // The one-day counterpart, returned unfilled by consoleDurationIn() when the figure is 1; a
    // {n} in this entry would be shown as it stands.
    QString consoleDurationOne() const { return text(QStringLiteral("consoleDurationOne")); }
    QString registerContinue() const { return text(QStringLiteral("registerContinue")); }
    QString registerPlansSubtitle() const { return text(QStringLiteral("registerPlansSubtitle")); }
    QString registerPlansFailed() const { return text(QStringLiteral("registerPlansFailed")); }
    // Not the same entry as getStarted() at the top, although the names are close.
    QString registerGetStarted() const { return text(QStringLiteral("registerGetStarted")); }
    QString registerSkip() const { return text(QStringLiteral("registerSkip")); }
    // Wording for fields left blank; no field is looked at here.
    QString registerFillAll() const { return text(QStringLiteral("registerFillAll")); }
    QString registerFailed() const { return text(QStringLiteral("registerFailed")); }
    QString proxyWhatTitle() const { return text(QStringLiteral("proxyWhatTitle")); }
    QString proxyWhatBody() const { return text(QStringLiteral("proxyWhatBody")); }
    // The unavailable, expired and disabled cases each have a title and a body. Nothing ties the
    // pairs together, so a caller has to take both from the same case.
    QString proxyUnavailableTitle() const { return text(QStringLiteral("proxyUnavailableTitle")); }
    QString proxyUnavailableBody() const { return text(QStringLiteral("proxyUnavailableBody")); }
    QString proxyExpiredTitle() const { return text(QStringLiteral("proxyExpiredTitle")); }
    QString proxyExpiredBody() const { return text(QStringLiteral("proxyExpiredBody")); }
    QString proxyDisabledTitle() const { return text(QStringLiteral("proxyDisabledTitle")); }
    QString proxyDisabledBody() const { return text(QStringLiteral("proxyDisabledBody")); }
    QString proxyActive() const { return text(QStringLiteral("proxyActive")); }
    // No date is added by this accessor, and no method here fills one in for this key.
    QString proxyUntil() const { return text(QStringLiteral("proxyUntil")); }
    // The label of an action; the link itself is not known to this class. proxyCopied() is
    // likewise a text and does not tell whether something was copied.
    QString proxyCopyLink() const { return text(QStringLiteral("proxyCopyLink")); }
    QString proxyCopied() const { return text(QStringLiteral("proxyCopied")); }
    QString proxySecretTitle() const { return text(QStringLiteral("proxySecretTitle")); }
    QString proxySecretBody() const { return text(QStringLiteral("proxySecretBody")); }
    QString proxyHowTitle() const { return text(QStringLiteral("proxyHowTitle")); }
    // Three steps under three keys. Their order on a screen comes from the caller, as the keys
    // carry no number.
    QString proxyStepInstall() const { return text(QStringLiteral("proxyStepInstall")); }
    QString proxyStepImport() const { return text(QStringLiteral("proxyStepImport")); }
    QString proxyStepConnect() const { return text(QStringLiteral("proxyStepConnect")); }
    QString proxyAutoUpdate() const { return text(QStringLiteral("proxyAutoUpdate")); }
    QString updateNow() const { return text(QStringLiteral("updateNow")); }
    QString updateAvailableTitle() const { return text(QStringLiteral("updateAvailableTitle")); }
    QString updateInstalling() const { return text(QStringLiteral("updateInstalling")); }
    // Any version number belongs to the caller. Unlike the texts with a method ending in "In",
    // this entry is returned just as the table holds it.
    QString updateOffer() const { return text(QStringLiteral("updateOffer")); }
    // An entry of its own for the case without a version. The class does not fall back to it, so
    // the caller has to test for a missing version.
    QString updateVersionUnknown() const { return text(QStringLiteral("updateVersionUnknown")); }
    // General error texts, with keys apart from the failure, auth and checkout groups. No group
    // uses another as its fallback; a missing entry leads to English and then to the key.
    QString errorNoBackend() const { return text(QStringLiteral("errorNoBackend")); }
    QString errorNotSignedIn() const { return text(QStringLiteral("errorNotSignedIn")); }
    QString errorNetwork() const { return text(QStringLiteral("errorNetwork")); }
    QString errorGeneric() const { return text(QStringLiteral("errorGeneric")); }
    // Server codes are not translated into keys here. A code without an accessor needs a choice in
    // the calling code, since passing it to text() as it is would normally show the code itself.
    QString authInvalidCredentials() const { return text(QStringLiteral("authInvalidCredentials")); }
    QString authEmailNotConfirmed() const { return text(QStringLiteral("authEmailNotConfirmed")); }
    QString authUserBanned() const { return text(QStringLiteral("authUserBanned")); }
    QString authTooManyAttempts() const { return text(QStringLiteral("authTooManyAttempts")); }
    QString authUserExists() const { return text(QStringLiteral("authUserExists")); }
    QString authWeakPassword() const { return text(QStringLiteral("authWeakPassword")); }
    QString authEmailExists() const { return text(QStringLiteral("authEmailExists")); }
    // There are two keys for an ended session, this one and sessionEnded() near the end. Both need
    // an entry in each language.
    QString authSessionEnded() const { return text(QStringLiteral("authSessionEnded")); }
    QString loginNeedFields() const { return text(QStringLiteral("loginNeedFields")); }
    QString loginFailed() const { return text(QStringLiteral("loginFailed")); }
    // States a result and checks nothing. The minimum length, if the entry names one, has to agree
    // with the check made elsewhere and with consolePasswordRule().
    QString consolePasswordTooShort() const { return text(QStringLiteral("consolePasswordTooShort")); }
    QString consolePasswordUnchanged() const { return text(QStringLiteral("consolePasswordUnchanged")); }
    QString consolePasswordWrong() const { return text(QStringLiteral("consolePasswordWrong")); }
    QString consolePasswordUnverified() const { return text(QStringLiteral("consolePasswordUnverified")); }
    QString consoleEmailInvalid() const { return text(QStringLiteral("consoleEmailInvalid")); }
    QString consoleEmailUnchanged() const { return text(QStringLiteral("consoleEmailUnchanged")); }
    QString consoleNicknameEmpty() const { return text(QStringLiteral("consoleNicknameEmpty")); }
    // The same care applies as for the password: a limit named in this text and in
    // consoleNicknameRule() has to be kept equal by hand.
    QString consoleNicknameTooLong() const { return text(QStringLiteral("consoleNicknameTooLong")); }
    // The class counts no attempts, and the text returned is the bare entry. When several values
    // are put in with fill(), their order matters if one of them can itself contain a later
    // placeholder.
    QString reconnectAttempt() const { return text(QStringLiteral("reconnectAttempt")); }
    QString reconnectFailedAfter() const { return text(QStringLiteral("reconnectFailedAfter")); }
    QString reconnectWaitingForNetwork() const { return text(QStringLiteral("reconnectWaitingForNetwork")); }
    QString reconnectNetworkRestored() const { return text(QStringLiteral("reconnectNetworkRestored")); }
    // Its own text beside reconnectFailedAfter(); the caller decides which of them applies.
    QString reconnectGaveUp() const { return text(QStringLiteral("reconnectGaveUp")); }
    QString dnsNotProtected() const { return text(QStringLiteral("dnsNotProtected")); }
    QString dnsNotPushed() const { return text(QStringLiteral("dnsNotPushed")); }
    // A notice already shown keeps the text it was given. A later languageChanged() renews bound
    // properties and does not reach a copy handed to the desktop.
    QString noticeConnectedTitle() const { return text(QStringLiteral("noticeConnectedTitle")); }
    QString noticeConnectedBody() const { return text(QStringLiteral("noticeConnectedBody")); }
    QString noticeDisconnectedTitle() const { return text(QStringLiteral("noticeDisconnectedTitle")); }
    QString noticeDisconnectedBody() const { return text(QStringLiteral("noticeDisconnectedBody")); }
    // A phrase on its own, in one fixed form, so a sentence it is put into has to read correctly
    // with it in each language.
    QString noticeTheServer() const { return text(QStringLiteral("noticeTheServer")); }
    // The Linux and macOS texts are compiled on every platform and no choice is made here, so the
    // caller has to ask for the one that fits the system.
    QString engineInstallLinux() const { return text(QStringLiteral("engineInstallLinux")); }
    QString engineInstallMacos() const { return text(QStringLiteral("engineInstallMacos")); }
    QString engineCredentialsMissing() const { return text(QStringLiteral("engineCredentialsMissing")); }
    QString engineDirectoriesFailed() const { return text(QStringLiteral("engineDirectoriesFailed")); }
    QString engineWriteFailed() const { return text(QStringLiteral("engineWriteFailed")); }
    QString engineNotAuthorized() const { return text(QStringLiteral("engineNotAuthorized")); }
    // A log that cannot be read and one that is missing have different keys; the second is
    // engineLogMissing() below.
    QString engineLogUnreadable() const { return text(QStringLiteral("engineLogUnreadable")); }
    QString engineCertificateRefused() const { return text(QStringLiteral("engineCertificateRefused")); }
    // Close to engineFailedToStart() further down, but a different key. Both are valid, so
    // exchanging them goes unnoticed until the wording is compared.
    QString engineStartFailed() const { return text(QStringLiteral("engineStartFailed")); }
    QString engineTimedOut() const { return text(QStringLiteral("engineTimedOut")); }
    QString engineLogMissing() const { return text(QStringLiteral("engineLogMissing")); }
    QString engineUnsafeProfile() const { return text(QStringLiteral("engineUnsafeProfile")); }
    QString engineChangedBeforeStart() const { return text(QStringLiteral("engineChangedBeforeStart")); }
    QString engineUnsafeProgram() const { return text(QStringLiteral("engineUnsafeProgram")); }
    // Installing, checking and downloading each have a failure text, and the caller has to name
    // the step that failed.
    QString updateInstallFailed() const { return text(QStringLiteral("updateInstallFailed")); }
    QString updateCheckFailed() const { return text(QStringLiteral("updateCheckFailed")); }
    QString updateAvailableFrom() const { return text(QStringLiteral("updateAvailableFrom")); }
    QString updateUpToDate() const { return text(QStringLiteral("updateUpToDate")); }
    QString updateDownloadFailed() const { return text(QStringLiteral("updateDownloadFailed")); }
    // Returned as stored, without a status value put in. updateDownloadFailed() is a separate
    // entry and no fallback for this one.
    QString updateDownloadStatus() const { return text(QStringLiteral("updateDownloadStatus")); }
    QString updateHashMismatch() const { return text(QStringLiteral("updateHashMismatch")); }
    QString updateInstalled() const { return text(QStringLiteral("updateInstalled")); }
    QString updateCancelled() const { return text(QStringLiteral("updateCancelled")); }
    QString checkoutNotConfigured() const { return text(QStringLiteral("checkoutNotConfigured")); }
    // This and checkoutFailedReason() are separate wordings. Neither takes the status or the
    // reason as an argument, so a placeholder for it is left for the caller.
    QString checkoutFailedStatus() const { return text(QStringLiteral("checkoutFailedStatus")); }
    QString checkoutFailedReason() const { return text(QStringLiteral("checkoutFailedReason")); }
    QString checkoutNoUrl() const { return text(QStringLiteral("checkoutNoUrl")); }
    QString checkoutNotStarted() const { return text(QStringLiteral("checkoutNotStarted")); }
    // No address is examined here. A missing and an invalid one have separate texts, so the
    // calling code has to tell the cases apart.
    QString checkoutInvalidUrl() const { return text(QStringLiteral("checkoutInvalidUrl")); }
    QString checkoutOpenFailed() const { return text(QStringLiteral("checkoutOpenFailed")); }
    // The checkout has its own wording for this case; errorNotSignedIn() reads another key.
    QString checkoutNotSignedIn() const { return text(QStringLiteral("checkoutNotSignedIn")); }
    QString closeAction() const { return text(QStringLiteral("closeAction")); }
    // Mind the similar engineStartFailed() above: the words are in a different order and the table
    // entries are different.
    QString engineFailedToStart() const { return text(QStringLiteral("engineFailedToStart")); }
    QString engineMissing() const { return text(QStringLiteral("engineMissing")); }
    QString engineNotPrepared() const { return text(QStringLiteral("engineNotPrepared")); }

    // Title and body again come from two keys, and the body's key is the title's with Body added.
    // An error in that ending would bring up the title twice.
    QString accountLoadFailed() const { return text(QStringLiteral("accountLoadFailed")); }
    QString accountLoadFailedBody() const { return text(QStringLiteral("accountLoadFailedBody")); }
    // The shorter of the two session keys; authSessionEnded() does not follow a change made here.
    QString sessionEnded() const { return text(QStringLiteral("sessionEnded")); }
    QString consoleFreeTime() const { return text(QStringLiteral("consoleFreeTime")); }
    QString subscribeRenew() const { return text(QStringLiteral("subscribeRenew")); }
    QString subscribeFreeIncluded() const { return text(QStringLiteral("subscribeFreeIncluded")); }

signals:
    // Emitted by setLanguage() when the canonical code really changes, and not during
    // construction. The properties share this one signal, so a switch has all bound texts read
    // again at once. A property declared without it would keep showing the old language. It
    // carries no argument; a C++ receiver asks language() for the new code.
    void languageChanged();

private:
    // Set in the constructor and changed by no method. QHash shares its data between copies, so an
    // instance over the built-in table does not duplicate the texts. Entries are found by
    // canonical language code; a table passed in under another spelling of a known language, such
    // as "zh_CN", would not be found.
    TextTable m_table;
    // Passed through canonicalLanguage() both in the constructor and in setLanguage(), which is
    // why setLanguage() can detect a repeated choice by a plain comparison. It may hold a language
    // the table lacks; the texts are then the English ones.
    QString m_language;
};
