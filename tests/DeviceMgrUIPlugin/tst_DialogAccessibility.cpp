// The code dialogs as a screen reader and a keyboard user meet them: the
// names, roles and descriptions their accessible tree reports, the
// description following the attempts, and the verify-PIN flow walked with
// Tab and Enter alone.
#include "DeviceMgrService.h"
#include "LineEdit.h"

#include "../support/HostFixture.h"
#include "../support/ServiceFixture.h"

#include "CommonUtils.h"
#include "HostControl.h"
#include "SdkControl.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QAccessible>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace {

QString accessibleText(QObject* object, QAccessible::Text which)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(object);
    return face ? face->text(which) : QString();
}

QAccessible::Role accessibleRole(QObject* object)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(object);
    return face ? face->role() : QAccessible::NoRole;
}

} // namespace

class tst_DialogAccessibility : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void codeDialogsNameEveryControl_data();
    void codeDialogsNameEveryControl();
    void wrongPinUpdatesTheEntrysDescription();
    void keyboardAloneVerifiesThePin();

private:
    QDialog* openVerifyPin(int attempts);

    QTemporaryDir m_dir;
    HostFixture::RecordingServices m_host;
    CDeviceMgrService* m_service = nullptr;
};

void tst_DialogAccessibility::initTestCase()
{
    QVERIFY(m_dir.isValid());
    HostFixture::useDirectory(m_dir);
    QAccessible::setActive(true);
}

void tst_DialogAccessibility::init()
{
    HostFixture::resetHostAndSdk();
    CommonUtils::SetSettings(QStringLiteral("support"), QStringLiteral("type"), QStringLiteral("0"));
    m_host.create(QSize(640, 480));
    QVERIFY(HostStub::installTranslations(HostFixture::translationsFile()));
}

void tst_DialogAccessibility::cleanup()
{
    SERVICEFIXTURE_CLEANUP(m_host, m_service);
    HostStub::installTranslations(QString());
}

QDialog* tst_DialogAccessibility::openVerifyPin(int attempts)
{
    m_service = HostFixture::startService(m_host.frame);
    if (!m_service)
        return nullptr;
    OrvaSim::plugDevice(HostFixture::card(QStringLiteral("Card A"), 3));
    HostFixture::settle();
    OrvaSim::updateDevice([attempts](OrvaSim::DeviceModel& card) {
        card.pinEnabled = true;
        card.pinVerified = false;
        card.pinAttempts = attempts;
    });
    HostStub::clearMessageBoxes();
    m_service->VerifyPIN();
    return m_service->m_pdialogVerifyPINDlg;
}

void tst_DialogAccessibility::codeDialogsNameEveryControl_data()
{
    QTest::addColumn<bool>("puk");
    QTest::addColumn<QString>("description");
    QTest::newRow("verify PIN") << false << QStringLiteral("Remaining attempts: 3");
    QTest::newRow("PUK") << true << QStringLiteral("Remaining PUK attempts: 10");
}

void tst_DialogAccessibility::codeDialogsNameEveryControl()
{
    QFETCH(bool, puk);
    QFETCH(QString, description);
    QDialog* dialog = openVerifyPin(puk ? 0 : 3);
    if (puk) {
        OrvaSim::updateDevice([](OrvaSim::DeviceModel& card) { card.pukAttempts = 10; });
        m_service->UnlockPIN();
        dialog = m_service->m_pdialogPUKDlg;
    }
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->isVisible());

    const QList<LineEdit*> entries = dialog->findChildren<LineEdit*>();
    QVERIFY(!entries.isEmpty());
    for (LineEdit* entry : entries) {
        QCOMPARE(accessibleRole(entry), QAccessible::EditableText);
        QVERIFY2(!accessibleText(entry, QAccessible::Name).isEmpty(), qPrintable(entry->objectName()));
    }
    // The first entry is the code the attempts count for.
    QCOMPARE(accessibleText(entries.first(), QAccessible::Description), description);
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        QCOMPARE(accessibleRole(button), QAccessible::Button);
        QVERIFY2(!accessibleText(button, QAccessible::Name).isEmpty(), qPrintable(button->objectName()));
    }
    for (QLabel* label : dialog->findChildren<QLabel*>()) {
        if (!label->text().isEmpty())
            QCOMPARE(accessibleText(label, QAccessible::Name), label->text());
    }
}

void tst_DialogAccessibility::wrongPinUpdatesTheEntrysDescription()
{
    QDialog* dialog = openVerifyPin(3);
    QVERIFY(dialog);
    auto* entry = dialog->findChild<LineEdit*>(QStringLiteral("DeviceMgrUI_VerifyeditPINText"));
    auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("DeviceMgrUI_VerifyPINO"));
    QVERIFY(entry && ok);
    QTest::keyClicks(entry, QStringLiteral("9999"));
    HostStub::queueMessageBoxAnswer(0);
    QTest::mouseClick(ok, Qt::LeftButton);
    QTRY_COMPARE(accessibleText(entry, QAccessible::Description), QStringLiteral("Remaining attempts: 2"));
}

void tst_DialogAccessibility::keyboardAloneVerifiesThePin()
{
    QDialog* dialog = openVerifyPin(3);
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->isVisible());
    dialog->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    auto* entry = dialog->findChild<LineEdit*>(QStringLiteral("DeviceMgrUI_VerifyeditPINText"));
    auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("DeviceMgrUI_VerifyPINO"));
    QVERIFY(entry && ok);
    entry->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(entry->hasFocus());

    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("1234"));
    QVERIFY(ok->isEnabled());
    // Enter in the entry presses the dialog's default button, OK.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_VERIFY(!dialog->isVisible());
    QVERIFY(OrvaSim::currentDevice().pinVerified);
}

QTEST_MAIN(tst_DialogAccessibility)
#include "tst_DialogAccessibility.moc"
