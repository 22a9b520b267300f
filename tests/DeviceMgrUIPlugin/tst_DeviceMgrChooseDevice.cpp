// The choose-device dialog driven as a person and the host drive it: the
// rows and the marker of the current device (also by a name longer than the
// SDK reports for the current device, or not in ASCII), the sizes of columns and rows,
// refills, the selection, the ways to close it, the switch with its question
// (also when the dialog or the whole controller goes away while the question
// is open), and the reload of host plugins with its broadcast.
#include "ChooseDevExtendDialog.h"
#include "DeviceMgrChooseDevice.h"
#include "DeviceMgrUILogic.h"

#include "../support/HostFixture.h"

#include "HostControl.h"
#include "SdkControl.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QTemporaryDir>
#include <QtGui/QFont>
#include <QtGui/QImageReader>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableWidget>

namespace {

// The object name under which the tests find the dialog among the application's top-level windows:
// dialog() looks for it, and the show-again test counts windows that bear it.
const char* const kDialogName = "ChooseDevice_ExtendedDlg";
const char* const kListCall = "ORVA_DevSrv_GetAvailableDeviceList";
// Tests that expect no switch compare the count of this call with zero, so a wrong name here could
// go unnoticed there. The tests that expect exactly one switch are what prove the spelling.
const char* const kSwitchCall = "ORVA_DevSrv_ManualChangeDevice";

// One device of a scripted list. Name and port identify it together: one marker case lists the
// same name twice, on ports 3 and 5. It is a type of its own so that a list of it can be a column
// of test data.
struct Entry
{
    QString name;
    int port;
};

// Gives the list the form in which a scripted call hands it out: one map for each device, with the
// keys "name" and "port". The order is kept, because the tests expect entry i in table row i. An
// empty list is valid and is how the refill tests empty the table.
QVariantList devices(const QList<Entry>& entries)
{
    QVariantList list;
    for (const Entry& e : entries)
        list.append(QVariantMap{{QStringLiteral("name"), e.name}, {QStringLiteral("port"), e.port}});
    return list;
}

// The SDK answers every list query with these devices until told otherwise.
void scriptList(const QList<Entry>& entries)
{
    // The 0 is the call's result, success here, and -1 makes the script answer without a limit.
    // Such a script stays until clearScripts() or reset(), so a test that changes the list half
    // way clears the old one first.
    OrvaSim::scriptCall(kListCall, 0, -1, {{QStringLiteral("devices"), devices(entries)}});
}

// The current device is told by two SDK calls, one for the name and one for the port. They are
// scripted together, since a name on the wrong port is no match for a row.
void scriptCurrent(const QString& name, int port)
{
    OrvaSim::scriptCall("ORVA_DevSrv_GetDeviceName", 0, -1, {{QStringLiteral("name"), name}});
    OrvaSim::scriptCall("ORVA_DevSrv_GetDevicePort", 0, -1, {{QStringLiteral("port"), port}});
}

using HostFixture::card;

// The container calls of a reload, as "operation key", leaving out the
// look-ups of other plugins.
QStringList reloadCalls()
{
    // The result is in call order, and the tests compare it as a whole, so a call too many, too
    // few or out of turn fails them.
    QStringList out;
    for (const HostStub::HostCall& call : HostStub::calls(QStringLiteral("Container"))) {
        if (call.operation == QLatin1String("GetPlugin"))
            continue;
        // Only the first argument is kept. value(0) yields an empty variant for a call without
        // arguments, where at(0) would be out of range.
        out.append(call.operation + QLatin1Char(' ') + call.args.value(0).toString());
    }
    return out;
}

// Brings both sides of a comparison to one pixel format: QImage treats images of different formats
// as unequal even when they look the same, and an image that went through a pixmap may come back
// in another format than the file's.
QImage argb(const QImage& image)
{
    return image.convertToFormat(QImage::Format_ARGB32);
}

} // namespace

// addColumn and QFETCH carry their values in a QVariant, which needs the list known as a meta
// type. The macro specialises a Qt template, so it stands outside the unnamed namespace and before
// the first use.
Q_DECLARE_METATYPE(QList<Entry>)

class tst_DeviceMgrChooseDevice : public QObject
{
    Q_OBJECT

public:
    // Both enums are columns of test data. Q_ENUM makes them known to the meta-type system, so
    // they need no declaration like the one for the list above.
    enum Trigger { OkButton, DoubleClick, Keyboard };
    enum Intrusion { CloseDialog, DeleteMainFrame, DeleteController };
    Q_ENUM(Trigger)
    Q_ENUM(Intrusion)

private slots:
    // Qt Test calls initTestCase once, but init and cleanup around every data row and not just
    // every function. Each row therefore starts with a fresh main frame, controller and notify
    // service.
    void initTestCase();
    void init();
    void cleanup();

    void markerIconIsAnImageKnownByContent();
    void rowsFollowTheListWithTheMarkerOnTheCurrentDeviceOnly_data();
    void rowsFollowTheListWithTheMarkerOnTheCurrentDeviceOnly();
    void columnsAndRowsKeepTheirSizesWhateverTheFont_data();
    void columnsAndRowsKeepTheirSizesWhateverTheFont();
    void newListRefillsTheOpenDialog();
    void okOnAnEmptyTableClosesWithoutSwitch();
    void clickOnTheIconCellSelectsOnlyTheName();
    void showAgainRefillsAndShowsTheSameDialog_data();
    void showAgainRefillsAndShowsTheSameDialog();
    void markerIsMirroredInRightToLeftLayout_data();
    void markerIsMirroredInRightToLeftLayout();
    void closingLikeCancelLeavesNoDialogAndNoSwitch_data();
    void closingLikeCancelLeavesNoDialogAndNoSwitch();
    void choosingADeviceAsksBeforeSwitching_data();
    void choosingADeviceAsksBeforeSwitching();
    void currentDeviceByALongOrNonAsciiNameIsShownMarkedAndKept_data();
    void currentDeviceByALongOrNonAsciiNameIsShownMarkedAndKept();
    void firstDeviceIsSwitchedToAndReloadedWithoutQuestion_data();
    void firstDeviceIsSwitchedToAndReloadedWithoutQuestion();
    void nothingIsSwitchedWhenTheQuestionOutlivesItsDialog_data();
    void nothingIsSwitchedWhenTheQuestionOutlivesItsDialog();
    void tabGoesFromTheListToTheButtonsAndBack();
    void reloadAsksTheContainerAndBroadcasts_data();
    void reloadAsksTheContainerAndBroadcasts();
    void reloadStartedDuringTheBroadcastLeavesTheOuterListAlone();

private:
    QTableWidget* table() const;
    QWidget* dialog() const;
    void clickCell(int row, int column);
    void clickButton(const char* objectName);
    QString iconPath() const
    {
        // The icon has no file name suffix, and its path below the directory repeats the plugin
        // layout of the source tree.
        return m_dir.filePath(QStringLiteral("plugins/DeviceMgrUIPlugin/DeviceSelect"));
    }

    // Lives as long as the test object, so the icon copied in initTestCase serves all the tests;
    // QTemporaryDir removes the directory when it is destroyed.
    QTemporaryDir m_dir;
    // The application font as it was before the first test. The font test replaces the global one,
    // and cleanup puts this one back.
    QFont m_font;
    // Guarded, like the controller below, because one test deletes these objects itself while a
    // question is open. The pointer is then null and cleanup has nothing left to delete.
    QPointer<QWidget> m_frame;
    QPointer<ChooseDevice> m_chooser;
    // Owned by the fixture: created in init, deleted in cleanup and by no test in between, so a
    // plain pointer is enough.
    HostStub::NotifyService* m_notify = nullptr;
};

// Builds a small program directory with the marker icon in it. The path is made first because
// QFile::copy creates no directories. A check that fails here makes Qt Test skip all the test
// functions.
void tst_DeviceMgrChooseDevice::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("plugins/DeviceMgrUIPlugin")));
    const QString source = QStringLiteral(DEVMGR_TEST_DATA "/../../plugins/DeviceMgrUIPlugin/DeviceSelect");
    QVERIFY(QFile::copy(source, iconPath()));
    HostFixture::useDirectory(m_dir);
    m_font = QApplication::font();
}

// Both simulators are reset before anything is built on them. The notify service is registered
// before the controller exists, so it is there whenever the controller comes to look for it.
void tst_DeviceMgrChooseDevice::init()
{
    HostStub::reset();
    OrvaSim::reset();
    m_frame = new QWidget;
    m_frame->setObjectName(QStringLiteral("HostMainFrame"));
    m_frame->resize(600, 400);
    m_frame->show();
    m_notify = new HostStub::NotifyService;
    HostStub::registerPlugin(QStringLiteral(CLSID_NOTIFY), NUM_NOTIFY, m_notify);
    m_chooser = new ChooseDevice;
}

// Runs after a failed test as well, so it may assume nothing about how far the test came. Layout
// direction and font belong to the whole application and would otherwise leak into the next row.
void tst_DeviceMgrChooseDevice::cleanup()
{
    QApplication::setLayoutDirection(Qt::LeftToRight);
    QApplication::setFont(m_font);
    // If a test has already deleted the controller, data() is null here and the delete does
    // nothing; the same goes for the main frame below.
    delete m_chooser.data();
    delete DeviceMgrUILogic::GetInstance();
    delete m_frame.data();
    delete m_notify;
    m_notify = nullptr;
    OrvaSim::waitForEvents();
    OrvaSim::reset();
    HostStub::reset();
    // Runs the event loop until windows that were marked for later deletion are really gone. A
    // window left behind fails the test that left it, instead of being found by dialog() in the
    // next one.
    QTRY_VERIFY(QApplication::topLevelWidgets().isEmpty());
}

// Name and class must both match. The application's list of top-level widgets holds hidden windows
// too, so a dialog that was only hidden is still found; callers that care check isVisible()
// themselves.
QWidget* tst_DeviceMgrChooseDevice::dialog() const
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String(kDialogName) && qobject_cast<ChooseDevExtendDialog*>(w))
            return w;
    }
    return nullptr;
}

// Null when no dialog exists. The table is looked up anew at each call, so a caller never gets one
// that belonged to an earlier dialog.
QTableWidget* tst_DeviceMgrChooseDevice::table() const
{
    QWidget* d = dialog();
    return d ? d->findChild<QTableWidget*>(QStringLiteral("ChooseDevice_TableWidget")) : nullptr;
}

// A check that fails in this helper records the failure but returns only from the helper; the
// calling test goes on. The same holds for clickButton.
void tst_DeviceMgrChooseDevice::clickCell(int row, int column)
{
    QTableWidget* t = table();
    QVERIFY(t);
    QTableWidgetItem* item = t->item(row, column);
    QVERIFY(item);
    // visualItemRect is in the coordinates of the viewport, not of the table with its headers, so
    // the click has to be sent to the viewport.
    QTest::mouseClick(t->viewport(), Qt::LeftButton, Qt::NoModifier, t->visualItemRect(item).center());
}

void tst_DeviceMgrChooseDevice::clickButton(const char* objectName)
{
    QWidget* d = dialog();
    QVERIFY(d);
    QPushButton* button = d->findChild<QPushButton*>(QLatin1String(objectName));
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
}

// Tests the icon in the source tree itself, not the copy that the other tests use. Without a
// suffix to go by, the reader has to recognise the image format from the content.
void tst_DeviceMgrChooseDevice::markerIconIsAnImageKnownByContent()
{
    const QString source = QStringLiteral(DEVMGR_TEST_DATA "/../../plugins/DeviceMgrUIPlugin/DeviceSelect");
    QImageReader reader(source);
    QVERIFY(reader.canRead());
    const QImage image = reader.read();
    QVERIFY(!image.isNull());
    QCOMPARE(image.size(), QSize(16, 16));
    // Only a mark that is not its own mirror image shows the mirroring.
    QVERIFY(argb(image) != argb(image.mirrored(true, false)));
}

void tst_DeviceMgrChooseDevice::rowsFollowTheListWithTheMarkerOnTheCurrentDeviceOnly_data()
{
    QTest::addColumn<QList<Entry>>("list");
    QTest::addColumn<QString>("currentName");
    QTest::addColumn<int>("currentPort");
    // The rows that must carry the marker; an empty list means that no row may have one.
    QTest::addColumn<QList<int>>("markedRows");

    const QList<Entry> two{{QStringLiteral("Orva E160"), 3}, {QStringLiteral("Orva K3765"), 4}};
    QTest::newRow("second of two is current") << two << QStringLiteral("Orva K3765") << 4 << QList<int>{1};
    QTest::newRow("first of two is current") << two << QStringLiteral("Orva E160") << 3 << QList<int>{0};
    // The name is that of row 1, but the list has it on port 4 and the current device is on port
    // 7. A name alone is not enough, so no row is marked.
    QTest::newRow("current name on another port") << two << QStringLiteral("Orva K3765") << 7 << QList<int>{};
    // The reverse case: both rows match by name, and only port 5 tells them apart, so the marker
    // belongs to row 1 and not to the first match.
    QTest::newRow("same name twice, second port current")
        << QList<Entry>{{QStringLiteral("Orva E160"), 3}, {QStringLiteral("Orva E160"), 5}}
        << QStringLiteral("Orva E160") << 5 << QList<int>{1};
    QTest::newRow("no current device") << two << QString() << 0 << QList<int>{};
}

void tst_DeviceMgrChooseDevice::rowsFollowTheListWithTheMarkerOnTheCurrentDeviceOnly()
{
    QFETCH(QList<Entry>, list);
    QFETCH(QString, currentName);
    QFETCH(int, currentPort);
    QFETCH(QList<int>, markedRows);

    scriptList(list);
    // In the row without a current device the name and port calls stay unscripted, as init left
    // them.
    if (!currentName.isEmpty())
        scriptCurrent(currentName, currentPort);
    m_chooser->ShowChooseDlg(m_frame);

    QWidget* d = dialog();
    QVERIFY(d);
    QVERIFY(d->isVisible());
    QCOMPARE(d->parentWidget(), m_frame.data());
    // The expected texts are the bare string keys; no translation takes part in these tests.
    QCOMPARE(d->windowTitle(), QStringLiteral("IDS_DEV_MGR_PROMPT"));
    QTableWidget* t = table();
    QVERIFY(t);
    QCOMPARE(t->columnCount(), 2);
    QCOMPARE(t->horizontalHeaderItem(1)->text(), QStringLiteral("IDS_DEVICE_NAME"));
    QCOMPARE(t->rowCount(), list.size());
    for (int row = 0; row < list.size(); ++row) {
        // Column 1 holds the name and column 0 the marker.
        QCOMPARE(t->item(row, 1)->text(), list.at(row).name);
        // The cell must exist even in a row without marker: the next check reads its icon, and
        // other tests click on it.
        QVERIFY(t->item(row, 0));
        // With marked rows {1}, row 0 must have a null icon and row 1 a real one, so a marker too
        // many fails as surely as a missing one.
        QCOMPARE(!t->item(row, 0)->icon().isNull(), markedRows.contains(row));
        QCOMPARE(t->rowHeight(row), 16);
    }
    QVERIFY(t->selectedItems().isEmpty());
}

void tst_DeviceMgrChooseDevice::columnsAndRowsKeepTheirSizesWhateverTheFont_data()
{
    QTest::addColumn<int>("pixelSize");
    // 0 leaves the application font as it is; the test sets a font only for sizes above 0.
    QTest::newRow("desktop font") << 0;
    // The headers' own minimum sizes follow the font; a large one must not
    // widen the marker column or heighten the rows.
    QTest::newRow("large font") << 40;
}

void tst_DeviceMgrChooseDevice::columnsAndRowsKeepTheirSizesWhateverTheFont()
{
    QFETCH(int, pixelSize);

    // The font is set before the dialog is created, so the dialog is built with it from the start;
    // cleanup restores the old one.
    if (pixelSize > 0) {
        QFont font = QApplication::font();
        font.setPixelSize(pixelSize);
        QApplication::setFont(font);
    }
    scriptList({{QStringLiteral("Orva E160"), 3}, {QStringLiteral("Orva K3765"), 4}});
    scriptCurrent(QStringLiteral("Orva K3765"), 4);
    m_chooser->ShowChooseDlg(m_frame);
    QWidget* d = dialog();
    QVERIFY(d);
    // Sizes are read only once the window is on screen, when the layout that could still change
    // them has been done.
    QVERIFY(QTest::qWaitForWindowExposed(d));

    QTableWidget* t = table();
    QVERIFY(t);
    QCOMPARE(t->columnWidth(0), 30);
    QCOMPARE(t->columnWidth(1), 260);
    QCOMPARE(t->rowCount(), 2);
    for (int row = 0; row < t->rowCount(); ++row)
        QCOMPARE(t->rowHeight(row), 16);
}

void tst_DeviceMgrChooseDevice::newListRefillsTheOpenDialog()
{
    scriptList({{QStringLiteral("A"), 1}, {QStringLiteral("B"), 2}});
    scriptCurrent(QStringLiteral("A"), 1);
    m_chooser->ShowChooseDlg(m_frame);
    QVERIFY(table());
    QCOMPARE(table()->rowCount(), 2);
    // Selects B in row 1, so that the check after the refill has a selection to lose. Kept by row
    // number, it would afterwards stand on A.
    clickCell(1, 1);
    QCOMPARE(table()->selectedItems().size(), 1);

    // The first scripts answer without limit, so they are cleared before the same calls get new
    // answers.
    OrvaSim::clearScripts();
    scriptList({{QStringLiteral("C"), 5}, {QStringLiteral("A"), 1}, {QStringLiteral("B"), 2}});
    scriptCurrent(QStringLiteral("A"), 1);
    m_chooser->PopulateList();
    QCOMPARE(table()->rowCount(), 3);
    QCOMPARE(table()->item(0, 1)->text(), QStringLiteral("C"));
    QVERIFY(table()->item(0, 0)->icon().isNull());
    // The current device A moved from row 0 to row 1 when C was put before it, and its marker has
    // to move along.
    QVERIFY(!table()->item(1, 0)->icon().isNull());
    QVERIFY(table()->selectedItems().isEmpty());
    // -1 is Qt's value for no current cell. Clearing the selection alone would not give that,
    // since the table keeps the two apart.
    QCOMPARE(table()->currentRow(), -1);

    OrvaSim::clearScripts();
    scriptList({});
    m_chooser->PopulateList();
    QCOMPARE(table()->rowCount(), 0);
}

void tst_DeviceMgrChooseDevice::okOnAnEmptyTableClosesWithoutSwitch()
{
    OrvaSim::plugDevice(card(QStringLiteral("A"), 1));
    OrvaSim::plugDevice(card(QStringLiteral("B"), 2));
    OrvaSim::waitForEvents();
    m_chooser->ShowChooseDlg(m_frame);
    QVERIFY(table());
    // A row is chosen while it still exists, so OK is pressed later with an earlier choice whose
    // row is gone.
    clickCell(1, 1);

    // Both cards go while the dialog is open; a last refill empties it.
    scriptList({});
    m_chooser->PopulateList();
    QCOMPARE(table()->rowCount(), 0);
    // Queued only in case a question comes against expectation: the answer closes it, and the
    // recorded box then fails the check below.
    HostStub::queueMessageBoxAnswer(1);
    clickButton("ChooseDevice_buttonOk");

    QTRY_VERIFY(!dialog());
    QVERIFY(HostStub::messageBoxes().isEmpty());
    QCOMPARE(OrvaSim::callCount(kSwitchCall), 0);
}

void tst_DeviceMgrChooseDevice::clickOnTheIconCellSelectsOnlyTheName()
{
    scriptList({{QStringLiteral("A"), 1}, {QStringLiteral("B"), 2}});
    scriptCurrent(QStringLiteral("B"), 2);
    m_chooser->ShowChooseDlg(m_frame);
    QVERIFY(table());

    // Row 1 has the marker and row 0 an empty icon cell. The click must work on both, and coming
    // second, row 0 also shows that the selection moves instead of growing.
    for (int row : {1, 0}) {
        clickCell(row, 0);
        const QList<QTableWidgetItem*> selected = table()->selectedItems();
        QCOMPARE(selected.size(), 1);
        QCOMPARE(selected.first(), table()->item(row, 1));
        QCOMPARE(table()->currentRow(), row);
    }
}

void tst_DeviceMgrChooseDevice::showAgainRefillsAndShowsTheSameDialog_data()
{
    QTest::addColumn<bool>("hiddenMeanwhile");
    QTest::newRow("still visible") << false;
    QTest::newRow("hidden by the host") << true;
}

void tst_DeviceMgrChooseDevice::showAgainRefillsAndShowsTheSameDialog()
{
    QFETCH(bool, hiddenMeanwhile);

    scriptList({{QStringLiteral("A"), 1}, {QStringLiteral("B"), 2}});
    m_chooser->ShowChooseDlg(m_frame);
    // Guarded, so that the check after the second call can tell whether the first dialog still
    // lives or was deleted and replaced.
    QPointer<QWidget> first = dialog();
    QVERIFY(first);
    if (hiddenMeanwhile)
        first->hide();

    OrvaSim::clearScripts();
    scriptList({{QStringLiteral("A"), 1}, {QStringLiteral("B"), 2}, {QStringLiteral("C"), 3}});
    m_chooser->ShowChooseDlg(m_frame);

    QVERIFY(first);
    QCOMPARE(dialog(), first.data());
    QVERIFY(first->isVisible());
    QCOMPARE(table()->rowCount(), 3);
    // Counts hidden windows as well; a second dialog that was created but not shown would be found
    // here. Each comparison adds 0 or 1.
    int dialogs = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        dialogs += w->objectName() == QLatin1String(kDialogName);
    QCOMPARE(dialogs, 1);
}

void tst_DeviceMgrChooseDevice::markerIsMirroredInRightToLeftLayout_data()
{
    QTest::addColumn<Qt::LayoutDirection>("direction");
    QTest::addColumn<bool>("mirrored");
    QTest::newRow("left to right") << Qt::LeftToRight << false;
    QTest::newRow("right to left") << Qt::RightToLeft << true;
}

void tst_DeviceMgrChooseDevice::markerIsMirroredInRightToLeftLayout()
{
    QFETCH(Qt::LayoutDirection, direction);
    QFETCH(bool, mirrored);

    // Set before the dialog is opened, so the icon is made under the direction being tested.
    QApplication::setLayoutDirection(direction);
    scriptList({{QStringLiteral("A"), 1}});
    scriptCurrent(QStringLiteral("A"), 1);
    m_chooser->ShowChooseDlg(m_frame);
    QVERIFY(table());
    const QIcon icon = table()->item(0, 0)->icon();
    QVERIFY(!icon.isNull());

    const QImage file(iconPath());
    QVERIFY(!file.isNull());
    // The pixmap is asked for in the file's own size, so no scaling blurs the comparison, which is
    // exact to the pixel.
    const QImage shown = argb(icon.pixmap(file.size()).toImage());
    // mirrored(true, false) flips left and right only. The marker test at the top makes sure that
    // the image differs from its flipped self; otherwise both rows could pass without any
    // mirroring.
    QCOMPARE(shown, argb(mirrored ? file.mirrored(true, false) : file));
}

void tst_DeviceMgrChooseDevice::closingLikeCancelLeavesNoDialogAndNoSwitch_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Cancel button") << QStringLiteral("cancel");
    QTest::newRow("window close button") << QStringLiteral("close");
    QTest::newRow("Escape key") << QStringLiteral("escape");
}

void tst_DeviceMgrChooseDevice::closingLikeCancelLeavesNoDialogAndNoSwitch()
{
    QFETCH(QString, how);

    OrvaSim::plugDevice(card(QStringLiteral("A"), 1));
    OrvaSim::plugDevice(card(QStringLiteral("B"), 2));
    OrvaSim::waitForEvents();
    m_chooser->ShowChooseDlg(m_frame);
    QPointer<QWidget> first = dialog();
    QVERIFY(first);
    QVERIFY(QTest::qWaitForWindowExposed(first));
    // Another device than the current one is selected, so a close that wrongly counted as OK would
    // lead to a question or a switch.
    clickCell(1, 1);
    // Any question would be a fault; answered so that it cannot hang.
    HostStub::queueMessageBoxAnswer(1);

    if (how == QLatin1String("cancel"))
        clickButton("ChooseDevice_buttonCancel");
    else if (how == QLatin1String("close"))
        HostStub::closeByUser(first);
    else
        QTest::keyClick(table(), Qt::Key_Escape);

    // Two steps on purpose: the dialog must be off the screen as soon as the input is handled,
    // while its deletion may wait for the event loop.
    QVERIFY(!first || !first->isVisible());
    QTRY_VERIFY(!first);
    QVERIFY(!dialog());
    QVERIFY(HostStub::messageBoxes().isEmpty());
    QCOMPARE(OrvaSim::callCount(kSwitchCall), 0);

    // The controller is ready for a fresh dialog.
    m_chooser->ShowChooseDlg(m_frame);
    QVERIFY(dialog());
    QVERIFY(dialog()->isVisible());
    QCOMPARE(table()->rowCount(), 2);
}

void tst_DeviceMgrChooseDevice::choosingADeviceAsksBeforeSwitching_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<Trigger>("trigger");
    // The button by its position in the question: 0 is Yes, 1 is No, and -1 closes the box without
    // a button. Rows that expect no question still carry an answer, which then stays unused.
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<QString>("currentAfter");

    QTest::newRow("current device, OK") << 0 << OkButton << 0 << false << QStringLiteral("A");
    QTest::newRow("current device, double click") << 0 << DoubleClick << 0 << false << QStringLiteral("A");
    QTest::newRow("other device, No") << 1 << OkButton << 1 << true << QStringLiteral("A");
    QTest::newRow("other device, question closed") << 1 << OkButton << -1 << true << QStringLiteral("A");
    QTest::newRow("other device, Yes") << 1 << OkButton << 0 << true << QStringLiteral("B");
    QTest::newRow("other device, double click, Yes") << 1 << DoubleClick << 0 << true << QStringLiteral("B");
    QTest::newRow("other device, double click, No") << 1 << DoubleClick << 1 << true << QStringLiteral("A");
    QTest::newRow("current device, keyboard") << 0 << Keyboard << 0 << false << QStringLiteral("A");
    QTest::newRow("other device, keyboard, Yes") << 1 << Keyboard << 0 << true << QStringLiteral("B");
    QTest::newRow("other device, keyboard, No") << 1 << Keyboard << 1 << true << QStringLiteral("A");
}

void tst_DeviceMgrChooseDevice::choosingADeviceAsksBeforeSwitching()
{
    QFETCH(int, row);
    QFETCH(Trigger, trigger);
    QFETCH(int, answer);
    QFETCH(bool, asked);
    QFETCH(QString, currentAfter);

    OrvaSim::plugDevice(card(QStringLiteral("A"), 1));
    OrvaSim::plugDevice(card(QStringLiteral("B"), 2));
    OrvaSim::waitForEvents();
    // The container would say that a reload is needed and name a plugin for it. Only so does the
    // empty call list at the end prove that the dialog did not even ask.
    HostStub::setReloadAnswer(QStringLiteral("B"), true, {}, {QStringLiteral("P")});
    m_chooser->ShowChooseDlg(m_frame);
    QPointer<QWidget> d = dialog();
    QVERIFY(d);
    QVERIFY(!table()->item(0, 0)->icon().isNull());
    // Forgets what opening the dialog caused, so that the checks at the end see only the effects
    // of the choice.
    HostStub::clearCalls();

    HostStub::queueMessageBoxAnswer(answer);
    if (trigger == Keyboard) {
        // The list has the focus on its first row; the arrows and Space
        // choose a row and Enter confirms it, as OK does.
        QTableWidget* t = table();
        QApplication::setActiveWindow(d);
        QTRY_VERIFY(t->hasFocus());
        for (int i = 0; i < row; ++i)
            QTest::keyClick(t, Qt::Key_Down);
        QTest::keyClick(t, Qt::Key_Space);
        // Checked before Enter is sent: Space must have selected the name cell of the wanted row
        // and nothing else.
        QCOMPARE(t->selectedItems(), QList<QTableWidgetItem*>{t->item(row, 1)});
        QTest::keyClick(t, Qt::Key_Return);
    } else {
        clickCell(row, 1);
    }
    if (trigger == OkButton) {
        clickButton("ChooseDevice_buttonOk");
    } else {
        QTableWidget* t = table();
        const QPoint at = t->visualItemRect(t->item(row, 1)).center();
        QTest::mouseDClick(t->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(t->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }

    QTRY_VERIFY(!d);
    QVERIFY(!dialog());
    const QList<HostStub::MessageBoxRecord> boxes = HostStub::messageBoxes();
    QCOMPARE(boxes.size(), asked ? 1 : 0);
    if (asked) {
        QCOMPARE(boxes.first().icon, QMessageBox::Question);
        QVERIFY(boxes.first().hadParent);
        QCOMPARE(boxes.first().title, QStringLiteral("IDS_PROMPT_CAPTION"));
        QCOMPARE(boxes.first().text, QStringLiteral("IDS_ACTIVE_DEVICE_FALSE"));
        QCOMPARE(boxes.first().buttonKeys,
                 (QStringList{QStringLiteral("IDS_YES"), QStringLiteral("IDS_NO")}));
    }
    // A switch is asked for once when B is to be current afterwards, and not at all in the other
    // rows, No and the closed question included.
    QCOMPARE(OrvaSim::callCount(kSwitchCall), currentAfter == QLatin1String("B") ? 1 : 0);
    QCOMPARE(OrvaSim::currentDevice().name, currentAfter);
    // The service reloads after a switch like this one, once the SDK has
    // reported it; the dialog does not.
    QVERIFY(reloadCalls().isEmpty());
    QVERIFY(m_notify->codes().isEmpty());
}

void tst_DeviceMgrChooseDevice::currentDeviceByALongOrNonAsciiNameIsShownMarkedAndKept_data()
{
    QTest::addColumn<QString>("name");
    // The SDK's list holds 127 bytes of a name, GetDeviceName 24, both
    // UTF-8; the stand-in cuts the 24 bytes where they end, as a card may.
    QTest::newRow("ASCII, 24 bytes") << QStringLiteral("Orva Mobile LTE-Advanced");
    // 33 bytes: "Orva Mobile LTE-Advanced" fills the 24 exactly, and " Pro 2000" is lost from the
    // current name but not from the list.
    QTest::newRow("ASCII, longer") << QStringLiteral("Orva Mobile LTE-Advanced Pro 2000");
    // 10 bytes in UTF-8, since each umlaut takes two. Nothing is cut here; only the encoding is
    // tested.
    QTest::newRow("umlauts") << QStringLiteral("Gerät Ü1");
    // The text before the umlaut is 23 bytes long, so byte 24 is the first half of the two-byte
    // letter and the reported name ends in an incomplete character.
    QTest::newRow("umlauts, cut inside a character") << QStringLiteral("Orva Modem LTE Kleingerät");
    // Nine characters of three bytes each come first. The cut at 24 falls right after the eighth,
    // so the short name is valid UTF-8 but lacks the ninth and the suffix.
    QTest::newRow("chinese, cut between characters") << QStringLiteral("移动宽带调制解调器 E3372");
    // Five ASCII bytes shift the characters: six of them end at byte 23, and byte 24 is the first
    // of the three bytes of the seventh.
    QTest::newRow("chinese, cut inside a character") << QStringLiteral("E372 移动宽带调制解调器");
}

// The list shows the name as the SDK wrote it, the current device has its
// marker, and choosing it again neither asks nor switches (a switch would
// disconnect and change nothing).
void tst_DeviceMgrChooseDevice::currentDeviceByALongOrNonAsciiNameIsShownMarkedAndKept()
{
    QFETCH(QString, name);
    // Plugged in first, so this card is the current device when the dialog opens, and row 0 is its
    // row.
    OrvaSim::plugDevice(card(name, 1));
    OrvaSim::plugDevice(card(QStringLiteral("Orva B"), 2));
    OrvaSim::waitForEvents();
    m_chooser->ShowChooseDlg(m_frame);
    QPointer<QWidget> d = dialog();
    QVERIFY(d);
    QTableWidget* t = table();
    QCOMPARE(t->rowCount(), 2);
    // The row must show the full name from the list, not the shorter one that the SDK reports for
    // the current device.
    QCOMPARE(t->item(0, 1)->text(), name);
    QCOMPARE(t->item(1, 1)->text(), QStringLiteral("Orva B"));
    QVERIFY(!t->item(0, 0)->icon().isNull());
    QVERIFY(t->item(1, 0)->icon().isNull());
    HostStub::clearCalls();

    // Answered should a question come, so that it cannot hang the test.
    HostStub::queueMessageBoxAnswer(0);
    clickCell(0, 1);
    clickButton("ChooseDevice_buttonOk");
    QTRY_VERIFY(!d);
    QVERIFY(HostStub::messageBoxes().isEmpty());
    QCOMPARE(OrvaSim::callCount(kSwitchCall), 0);
    QCOMPARE(OrvaSim::currentDevice().name, name);
}

void tst_DeviceMgrChooseDevice::tabGoesFromTheListToTheButtonsAndBack()
{
    OrvaSim::plugDevice(card(QStringLiteral("A"), 1));
    OrvaSim::plugDevice(card(QStringLiteral("B"), 2));
    OrvaSim::waitForEvents();
    m_chooser->ShowChooseDlg(m_frame);
    QWidget* d = dialog();
    QVERIFY(d);
    // A widget has the keyboard focus only while its window is the active one, and the test needs
    // a known starting point: the list.
    QApplication::setActiveWindow(d);
    QTRY_VERIFY(table()->hasFocus());
    // Held as QWidget pointers because QCOMPARE wants both sides of the same type, and
    // focusWidget() returns that one; the table is cast below for the same reason.
    QWidget* ok = d->findChild<QPushButton*>(QStringLiteral("ChooseDevice_buttonOk"));
    QWidget* cancel = d->findChild<QPushButton*>(QStringLiteral("ChooseDevice_buttonCancel"));

    // Tab leaves the list instead of walking its cells.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), ok);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), cancel);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(table()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), cancel);
    // Enter on Cancel is Cancel.
    QPointer<QWidget> open(d);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_VERIFY(!open);
    QCOMPARE(OrvaSim::callCount(kSwitchCall), 0);
    QVERIFY(HostStub::messageBoxes().isEmpty());
}

void tst_DeviceMgrChooseDevice::firstDeviceIsSwitchedToAndReloadedWithoutQuestion_data()
{
    // -1: the read fails and the preset "unknown" (3) stays.
    QTest::addColumn<int>("typeBefore");
    QTest::addColumn<int>("typeAfter");
    QTest::addColumn<bool>("forced");

    QTest::newRow("same product type") << 0 << 0 << false;
    QTest::newRow("product type changed") << 0 << 1 << true;
    QTest::newRow("both reads fail") << -1 << -1 << false;
    // The failed first read leaves 3, the second gives 2. They differ, so the reload is forced
    // although one value was never read.
    QTest::newRow("read before fails") << -1 << 2 << true;
    // The device reports 3 itself and the failed second read leaves 3 as well. The values are
    // equal, so nothing is forced.
    QTest::newRow("failed read against unknown type") << 3 << -1 << false;
}

void tst_DeviceMgrChooseDevice::firstDeviceIsSwitchedToAndReloadedWithoutQuestion()
{
    QFETCH(int, typeBefore);
    QFETCH(int, typeAfter);
    QFETCH(bool, forced);

    OrvaSim::plugDevice(card(QStringLiteral("A"), 1));
    OrvaSim::plugDevice(card(QStringLiteral("B"), 2));
    OrvaSim::waitForEvents();
    // No device in use: the SDK names none.
    OrvaSim::scriptCall("ORVA_DevSrv_GetDeviceName", 1, -1);
    // Each answer is good for one call, so the first serves the read before the switch and the
    // second the read after it. The count of 2 further down confirms that there is no third read.
    for (int type : {typeBefore, typeAfter}) {
        if (type < 0)
            OrvaSim::scriptCall("ORVA_DevSrv_GetProductType", 1, 1);
        else
            OrvaSim::scriptCall("ORVA_DevSrv_GetProductType", 0, 1, {{QStringLiteral("type"), type}});
    }
    // The container says that no reload is needed, so the plugins named here are reloaded only if
    // the dialog forces it. That makes the force visible in the recorded calls.
    HostStub::setReloadAnswer(QStringLiteral("B"), false, {QStringLiteral("Menu")}, {QStringLiteral("Op")});
    // No on purpose: if a question were asked after all, it would also prevent the switch and fail
    // the test twice over.
    HostStub::queueMessageBoxAnswer(1);

    m_chooser->ShowChooseDlg(m_frame);
    QPointer<QWidget> d = dialog();
    QVERIFY(d);
    QVERIFY(table()->item(1, 0)->icon().isNull());
    HostStub::clearCalls();
    clickCell(1, 1);
    clickButton("ChooseDevice_buttonOk");

    QTRY_VERIFY(!d);
    QVERIFY(HostStub::messageBoxes().isEmpty());
    QCOMPARE(OrvaSim::callCount(kSwitchCall), 1);
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_GetProductType"), 2);
    QCOMPARE(OrvaSim::currentDevice().name, QStringLiteral("B"));
    // The container is asked in both cases; without force its "not needed" ends the matter after
    // that one call.
    const QStringList expected =
        forced ? QStringList{QStringLiteral("NeedReloadPlugins B"), QStringLiteral("GetReloadPluginList B"),
                             QStringLiteral("unRegisterFormPluginContainer Op"),
                             QStringLiteral("UnloadPlugin Op"), QStringLiteral("LoadPlugin Op")}
               : QStringList{QStringLiteral("NeedReloadPlugins B")};
    QCOMPARE(reloadCalls(), expected);
    QCOMPARE(m_notify->codes(), forced ? QList<unsigned int>{585} : QList<unsigned int>{});
}

void tst_DeviceMgrChooseDevice::nothingIsSwitchedWhenTheQuestionOutlivesItsDialog_data()
{
    QTest::addColumn<Intrusion>("intrusion");
    QTest::addColumn<Trigger>("trigger");
    QTest::newRow("device event closes the dialog") << CloseDialog << OkButton;
    QTest::newRow("host main frame deleted") << DeleteMainFrame << OkButton;
    QTest::newRow("host destroys the controller") << DeleteController << OkButton;
    QTest::newRow("double click, dialog closed") << CloseDialog << DoubleClick;
    QTest::newRow("double click, controller destroyed") << DeleteController << DoubleClick;
}

void tst_DeviceMgrChooseDevice::nothingIsSwitchedWhenTheQuestionOutlivesItsDialog()
{
    QFETCH(Intrusion, intrusion);
    QFETCH(Trigger, trigger);

    OrvaSim::plugDevice(card(QStringLiteral("A"), 1));
    OrvaSim::plugDevice(card(QStringLiteral("B"), 2));
    OrvaSim::waitForEvents();
    m_chooser->ShowChooseDlg(m_frame);
    QPointer<QWidget> d = dialog();
    QVERIFY(d);

    // Yes is clicked if the box is still there after the intrusion.
    HostStub::queueMessageBoxAnswer(0, [this, intrusion](QMessageBox*) {
        // Runs while the question is open, with the dialog's own code still waiting for the answer
        // further up the stack.
        switch (intrusion) {
        case CloseDialog:
            m_chooser->CloseDlg();
            break;
        case DeleteMainFrame:
            // The dialog is a child of the main frame, so Qt deletes it along with the frame. The
            // controller stays alive.
            delete m_frame.data();
            break;
        case DeleteController:
            delete m_chooser.data();
            break;
        }
    });
    clickCell(1, 1);
    if (trigger == OkButton) {
        clickButton("ChooseDevice_buttonOk");
    } else {
        QTableWidget* t = table();
        const QPoint at = t->visualItemRect(t->item(1, 1)).center();
        QTest::mouseDClick(t->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(t->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }

    // Proves that the question did open and the intrusion ran. Without this, a dialog that never
    // asked would pass the check for no switch.
    QTRY_COMPARE(HostStub::pendingMessageBoxAnswers(), 0);
    QTRY_VERIFY(!d);
    QCOMPARE(HostStub::messageBoxes().size(), 1);
    QCOMPARE(OrvaSim::callCount(kSwitchCall), 0);
    QCOMPARE(OrvaSim::currentDevice().name, QStringLiteral("A"));
    // The controller survives the loss of its dialog and even of the main frame; it is gone only
    // where the intrusion deleted it.
    QCOMPARE(bool(m_chooser), intrusion != DeleteController);
    // True only for the rows that merely closed the dialog. There the controller must be able to
    // open a new one.
    if (m_chooser && m_frame) {
        m_chooser->ShowChooseDlg(m_frame);
        QVERIFY(dialog());
        QCOMPARE(table()->rowCount(), 2);
    }
}

void tst_DeviceMgrChooseDevice::reloadAsksTheContainerAndBroadcasts_data()
{
    QTest::addColumn<bool>("needed");
    QTest::addColumn<bool>("force");
    QTest::addColumn<QStringList>("reload");
    QTest::addColumn<QStringList>("calls");

    const QStringList two{QStringLiteral("A"), QStringLiteral("B")};
    // The order matters: all plugins are unregistered before the first is unloaded, then each is
    // unloaded and loaded again before the next one's turn.
    const QStringList reloadTwo{QStringLiteral("NeedReloadPlugins K"),
                                QStringLiteral("GetReloadPluginList K"),
                                QStringLiteral("unRegisterFormPluginContainer A"),
                                QStringLiteral("unRegisterFormPluginContainer B"),
                                QStringLiteral("UnloadPlugin A"),
                                QStringLiteral("LoadPlugin A"),
                                QStringLiteral("UnloadPlugin B"),
                                QStringLiteral("LoadPlugin B")};
    QTest::newRow("needed, two plugins") << true << false << two << reloadTwo;
    QTest::newRow("not needed but forced") << false << true << two << reloadTwo;
    QTest::newRow("not needed, not forced")
        << false << false << two << QStringList{QStringLiteral("NeedReloadPlugins K")};
    // The list is asked for and turns out empty, so no plugin is touched. The broadcast is still
    // expected, because it depends on the need and not on the length of the list.
    QTest::newRow("empty second list")
        << true << false << QStringList()
        << QStringList{QStringLiteral("NeedReloadPlugins K"), QStringLiteral("GetReloadPluginList K")};
}

void tst_DeviceMgrChooseDevice::reloadAsksTheContainerAndBroadcasts()
{
    QFETCH(bool, needed);
    QFETCH(bool, force);
    QFETCH(QStringList, reload);
    QFETCH(QStringList, calls);

    HostStub::setReloadAnswer(QStringLiteral("K"), needed, {QStringLiteral("Menu")}, reload);
    QStringList seenPlugins, seenReload;
    connect(m_notify, &HostStub::NotifyService::notified, this,
            [&](const QString&, unsigned int msg, quintptr wParam, quintptr lParam) {
                if (msg != 585)
                    return;
                // Both message parameters are addresses of lists owned by the sender. They are
                // copied while the signal is being delivered, and the addresses are not used
                // afterwards.
                seenPlugins = *reinterpret_cast<const QList<QString>*>(wParam);
                seenReload = *reinterpret_cast<const QList<QString>*>(lParam);
            });

    m_chooser->ReloadPlugins(QStringLiteral("K"), force);

    QCOMPARE(reloadCalls(), calls);
    // Either reason is enough for the broadcast; only when both are missing must it stay away.
    const bool broadcast = needed || force;
    QCOMPARE(m_notify->codes(), broadcast ? QList<unsigned int>{585} : QList<unsigned int>{});
    if (broadcast) {
        QCOMPARE(seenPlugins, QStringList{QStringLiteral("Menu")});
        QCOMPARE(seenReload, reload);
    }
}

void tst_DeviceMgrChooseDevice::reloadStartedDuringTheBroadcastLeavesTheOuterListAlone()
{
    // The two keys have different lists, so the recorded calls show which list each of the nested
    // reloads worked on.
    HostStub::setReloadAnswer(QStringLiteral("Dev"), true, {}, {QStringLiteral("A1"), QStringLiteral("A2")});
    HostStub::setReloadAnswer(QStringLiteral("IMSI1"), true, {}, {QStringLiteral("B1")});
    bool reentered = false;
    connect(m_notify, &HostStub::NotifyService::notified, this,
            [&](const QString&, unsigned int msg, quintptr, quintptr) {
                if (msg != 585 || reentered)
                    return;
                // Set before the nested call, which sends the same message again and comes back to
                // this handler; otherwise the reloads would nest without end.
                reentered = true;
                m_chooser->ReloadPlugins(QStringLiteral("IMSI1"), false);
            });

    m_chooser->ReloadPlugins(QStringLiteral("Dev"), false);

    QVERIFY(reentered);
    // The broadcast goes out after the list is fetched and before the first plugin is
    // unregistered. So the inner reload handles B1 from start to end, and then the outer one goes
    // on with A1 and A2. Were the list shared between the two, the outer one would find B1 in it.
    QCOMPARE(
        reloadCalls(),
        (QStringList{QStringLiteral("NeedReloadPlugins Dev"), QStringLiteral("GetReloadPluginList Dev"),
                     QStringLiteral("NeedReloadPlugins IMSI1"), QStringLiteral("GetReloadPluginList IMSI1"),
                     QStringLiteral("unRegisterFormPluginContainer B1"), QStringLiteral("UnloadPlugin B1"),
                     QStringLiteral("LoadPlugin B1"), QStringLiteral("unRegisterFormPluginContainer A1"),
                     QStringLiteral("unRegisterFormPluginContainer A2"), QStringLiteral("UnloadPlugin A1"),
                     QStringLiteral("LoadPlugin A1"), QStringLiteral("UnloadPlugin A2"),
                     QStringLiteral("LoadPlugin A2")}));
    QCOMPARE(m_notify->codes(), (QList<unsigned int>{585, 585}));
}

// Supplies a main function that creates the application object these widgets need and runs the
// test class. The .moc file is included after it because the class with Q_OBJECT is defined in
// this source file and not in a header.
QTEST_MAIN(tst_DeviceMgrChooseDevice)
#include "tst_DeviceMgrChooseDevice.moc"
