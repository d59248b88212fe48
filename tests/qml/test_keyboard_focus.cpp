// What every screen gets from the root for the keyboard: Return and Enter press a focused
// button as Space does, one ring shows where keyboard focus is (never after a click), and a
// modal popup keeps the focus while open and gives it back to its opener when it closes.
#include "fake_services.h"
#include "scene_helpers.h"
#include "screens/foundation/my_app.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>
#include <memory>

using namespace Qt::StringLiterals;

namespace {
// Two buttons and a field, a popup the second button opens (two buttons inside it), and the
// window's focus ring, as the root lays them out.
const QByteArray scene = R"(
import QtQuick
import QtQuick.Controls
import Tolvarin
Window {
    width: 400; height: 400
    visible: true
    property int firstClicks: 0
    property int fieldAccepted: 0
    Column {
        y: 20
        spacing: 10
        Button { objectName: "first"; text: "first"; onClicked: firstClicks++ }
        Button { id: opener; objectName: "opener"; text: "open"; onClicked: popup.open() }
        TextField { objectName: "field"; onAccepted: fieldAccepted++ }
    }
    Popup {
        id: popup
        objectName: "popup"
        modal: true
        focus: true
        y: 200
        Row {
            Button { id: inside; objectName: "inside"; text: "inside" }
            Button { objectName: "insideToo"; text: "inside too" }
        }
    }
    FocusReturn { popup: popup; firstFocus: inside }
    FocusIndicator {}
}
)";

QQuickItem* named(QQuickWindow* window, const QString& name)
{
    return qobject_cast<QQuickItem*>(findNamed(window->contentItem(), name));
}

// The ring's frame in the window, and whether it is shown.
QRectF ringFrame(QQuickWindow* window)
{
    auto* ring = qobject_cast<QQuickItem*>(findNamed(window->contentItem(), u"focusIndicator"_s));
    if (!ring || !ring->isVisible())
        return {};
    return ring->mapRectToScene(QRectF(0, 0, ring->width(), ring->height()));
}

QRectF frameOf(QQuickItem* item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}
} // namespace

class TestKeyboardFocus : public QObject {
    Q_OBJECT

    QQmlEngine* m_engine = nullptr;
    std::unique_ptr<QQuickWindow> m_window;

    QQuickWindow* load()
    {
        m_window.reset();
        delete m_engine;
        m_engine = new QQmlEngine;
        new MyApp(ScreenServices{}, m_engine);
        m_engine->addImportPath(QStringLiteral(TOLVARIN_QML_IMPORT_DIR));
        QQmlComponent component(m_engine);
        component.setData(scene, QUrl(u"qrc:/keyboard_focus_scene.qml"_s));
        m_window.reset(qobject_cast<QQuickWindow*>(component.create()));
        if (!m_window)
            qWarning() << component.errors();
        return m_window.get();
    }

private slots:
    void cleanup()
    {
        m_window.reset();
        delete m_engine;
        m_engine = nullptr;
    }

    void returnAndEnterPressTheFocusedButton()
    {
        QQuickWindow* window = load();
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QQuickItem* first = named(window, u"first"_s);
        first->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(window, Qt::Key_Return);
        QTest::keyClick(window, Qt::Key_Enter, Qt::KeypadModifier);
        QTest::keyClick(window, Qt::Key_Space);
        QCOMPARE(window->property("firstClicks").toInt(), 3);
        // A field keeps Return for itself.
        named(window, u"field"_s)->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(window, Qt::Key_Return);
        QCOMPARE(window->property("fieldAccepted").toInt(), 1);
        QCOMPARE(window->property("firstClicks").toInt(), 3);
    }

    void theRingShowsKeyboardFocusOnly()
    {
        QQuickWindow* window = load();
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QQuickItem* first = named(window, u"first"_s);
        QQuickItem* opener = named(window, u"opener"_s);
        first->forceActiveFocus(Qt::TabFocusReason);
        QTRY_VERIFY(ringFrame(window).contains(frameOf(first)));
        // The button touches the window's left edge: the ring stays within the window, not cut.
        QVERIFY(QRectF(0, 0, window->width(), window->height()).contains(ringFrame(window)));
        QTest::keyClick(window, Qt::Key_Tab);
        QVERIFY(opener->hasActiveFocus());
        QTRY_VERIFY(ringFrame(window).contains(frameOf(opener)));
        QVERIFY(!ringFrame(window).intersects(frameOf(first)));
        // A click moves the focus without the ring.
        QTest::mouseClick(window, Qt::LeftButton, {}, frameOf(first).center().toPoint());
        QVERIFY(first->hasActiveFocus());
        QVERIFY(ringFrame(window).isNull());
    }

    void aModalPopupKeepsTheFocusAndGivesItBack()
    {
        QQuickWindow* window = load();
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QQuickItem* opener = named(window, u"opener"_s);
        QQuickItem* inside = named(window, u"inside"_s);
        QQuickItem* insideToo = named(window, u"insideToo"_s);
        QObject* popup = findNamed(window->contentItem(), u"popup"_s);
        opener->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY(popup->property("opened").toBool());
        QTRY_VERIFY(inside->hasActiveFocus());
        QTRY_VERIFY(ringFrame(window).contains(frameOf(inside)));
        // Tab goes round within the popup, both ways.
        for (QQuickItem* next : {insideToo, inside, insideToo}) {
            QTest::keyClick(window, Qt::Key_Tab);
            QVERIFY2(next->hasActiveFocus(), qPrintable(window->activeFocusItem()->objectName()));
        }
        QTest::keyClick(window, Qt::Key_Backtab);
        QVERIFY(inside->hasActiveFocus());
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!popup->property("visible").toBool());
        QTRY_VERIFY(opener->hasActiveFocus());
        QTRY_VERIFY(ringFrame(window).contains(frameOf(opener)));

        // Opened with the pointer, it gives the focus back without the ring.
        QTest::mouseClick(window, Qt::LeftButton, {}, frameOf(named(window, u"first"_s)).center().toPoint());
        QTest::mouseClick(window, Qt::LeftButton, {}, frameOf(opener).center().toPoint());
        QTRY_VERIFY(popup->property("opened").toBool());
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!popup->property("visible").toBool());
        QTRY_VERIFY(opener->hasActiveFocus());
        QVERIFY(ringFrame(window).isNull());
    }
};

QTEST_MAIN(TestKeyboardFocus)
#include "test_keyboard_focus.moc"
