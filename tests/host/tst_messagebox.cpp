// Message boxes of the host stand-in: what CommonUtils::ShowMessage answers
// for each way a box can end, the out-argument the plugin's close question
// relies on, and scripted answers applied to the real box inside its loop.
#include "Change.h"
#include "CommonUtils.h"
#include "HostControl.h"

#include <QtCore/QPointer>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>

#include <algorithm>

namespace {

// Scripted answer codes of the table below that are not button indexes.
enum { UserClose = -1, CodeClose = -3, EscapeKey = -4 };

// Buttons are sorted by their x position mapped into the box's coordinates, because findChildren
// returns them in child-tree order, which need not match what is on screen. The positions mean
// something only once the box is laid out, so the caller runs this from an answer script, while
// the box is open.
QStringList buttonTextsLeftToRight(QMessageBox* box)
{
    QList<QPushButton*> buttons = box->findChildren<QPushButton*>();
    std::sort(buttons.begin(), buttons.end(), [box](QPushButton* a, QPushButton* b) {
        return a->mapTo(box, QPoint()).x() < b->mapTo(box, QPoint()).x();
    });
    QStringList texts;
    for (QPushButton* button : buttons)
        texts.append(button->text());
    return texts;
}

// Blocks until the box has ended, so an answer must be queued before the call. Missing keys become
// empty strings: keys.value(2) of {"IDS_YES", "IDS_NO"} is empty, and the box then has two
// buttons.
int showQuestion(const QStringList& keys, QDialog** out = nullptr, QWidget* parent = nullptr,
                 bool translate = true)
{
    return CommonUtils::ShowMessage(QMessageBox::Question, parent, QStringLiteral("Prompt"),
                                    QStringLiteral("Really?"), keys.value(0), keys.value(1), keys.value(2),
                                    true, Qt::WindowCloseButtonHint, out, QString(), translate);
}

} // namespace

// Handles what a worker thread reports, the way the plugin's service takes
// SDK events: queued onto the GUI thread.
class EventSink : public QObject
{
    Q_OBJECT
public:
    QList<int> codes;
    // Modal widget at the moment of the last event; comparing it with the box shows that the event
    // came in during the box's own loop.
    QWidget* modalWhenHandled = nullptr;
public slots:
    // Both fields are set before handled() is emitted, so whoever waits for that signal finds them
    // filled in.
    void onDeviceEvent(int code)
    {
        codes.append(code);
        modalWhenHandled = QApplication::activeModalWidget();
        emit handled();
    }
signals:
    void handled();
};

// Stands for the SDK's callback: emitted from a worker thread.
class EventSource : public QObject
{
    Q_OBJECT
signals:
    // With the default connection type Qt compares the emitting thread with the receiver's thread
    // at each emit. Emitted from a worker to a sink on the GUI thread, the call is therefore
    // queued, although the source object itself lives on the GUI thread.
    void deviceEvent(int code);
};

// Tests that open a box follow one pattern: queue an answer, optionally with a script, then call
// ShowMessage, which returns when the box has ended. Whatever a test wants to know about the live
// box has to be copied out inside the script.
class tst_MessageBox : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void answerGivesResultOfItsButton_data();
    void answerGivesResultOfItsButton();
    void buttonKeysTranslatedInHostContext_data();
    void buttonKeysTranslatedInHostContext();
    void translationsAccumulateAndCanBeTakenBack();
    void boxShowsWhatTheCallerGave();
    void outArgumentHoldsBoxOnlyWhileOpen();
    void boxDestroyedWithParentIsNotWrittenBack();
    void eventFromWorkerHandledWhileBoxIsOpen();
    void boxLeftOpenWaitsForItsAnswer();
};

void tst_MessageBox::init()
{
    // The tests click and compare translated texts such as "Yes" and "No", so a missing
    // translation file stops a test here, before it opens a box.
    QVERIFY(HostStub::installTranslations(QStringLiteral(HOST_TEST_QM)));
}

void tst_MessageBox::cleanup()
{
    // Translators stay installed until an empty name takes them out, so without this call they
    // would pile up from test to test.
    HostStub::installTranslations(QString());
    HostStub::reset();
    // Retries while running the event loop, which gives widgets with a deferred deletion time to
    // go. A box left over from one test would otherwise show up as the active modal widget of the
    // next.
    QTRY_VERIFY(QApplication::topLevelWidgets().isEmpty());
}

// An answer of 0 or more is a button index and UserClose is handed on as it is, while CodeClose
// and EscapeKey are turned into scripts by the test. The result depends on the button's place and
// not on its key: "IDS_YES" in first place gives Ok.
void tst_MessageBox::answerGivesResultOfItsButton_data()
{
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("shownKeys");
    QTest::addColumn<int>("expected");

    const QStringList three{"IDS_YES", "IDS_NO", "IDS_CANCEL"};
    const QStringList yesNo{"IDS_YES", "IDS_NO", ""};
    QTest::newRow("first of three") << three << 0 << three << int(QMessageBox::Ok);
    QTest::newRow("second of three") << three << 1 << three << int(QMessageBox::No);
    QTest::newRow("third of three") << three << 2 << three << int(QMessageBox::Cancel);
    // Closing a box without pressing a button counts as its last button: Cancel with three, No
    // with two, Ok with one. The rows below go through the same rule by a close from code and by
    // the Escape key.
    QTest::newRow("user closes three: third") << three << int(UserClose) << three << int(QMessageBox::Cancel);
    QTest::newRow("user closes yes/no: no")
        << yesNo << int(UserClose) << QStringList{"IDS_YES", "IDS_NO"} << int(QMessageBox::No);
    QTest::newRow("code closes yes/no: no")
        << yesNo << int(CodeClose) << QStringList{"IDS_YES", "IDS_NO"} << int(QMessageBox::No);
    QTest::newRow("escape on yes/no: no")
        << yesNo << int(EscapeKey) << QStringList{"IDS_YES", "IDS_NO"} << int(QMessageBox::No);
    QTest::newRow("user closes single ok: ok")
        << QStringList{"IDS_OK", "", ""} << int(UserClose) << QStringList{"IDS_OK"} << int(QMessageBox::Ok);
    // With three empty keys the box gets an IDS_OK button of its own, so index 0 has something to
    // press.
    QTest::newRow("no buttons gets ok")
        << QStringList{"", "", ""} << 0 << QStringList{"IDS_OK"} << int(QMessageBox::Ok);
}

// Code -2 runs the script and leaves the box open, so in the first two branches it is the script's
// close() or key press that ends it. For yes/no with EscapeKey, the key press ends the box and No
// comes back.
void tst_MessageBox::answerGivesResultOfItsButton()
{
    QFETCH(QStringList, keys);
    QFETCH(int, answer);
    QFETCH(QStringList, shownKeys);
    QFETCH(int, expected);

    if (answer == CodeClose)
        HostStub::queueMessageBoxAnswer(-2, [](QMessageBox* box) { box->close(); });
    else if (answer == EscapeKey)
        HostStub::queueMessageBoxAnswer(-2, [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); });
    else
        HostStub::queueMessageBoxAnswer(answer);

    QCOMPARE(showQuestion(keys), expected);

    // Nothing pending and exactly one record together show that the queued answer was used by this
    // one box.
    QCOMPARE(HostStub::pendingMessageBoxAnswers(), 0);
    const QList<HostStub::MessageBoxRecord> boxes = HostStub::messageBoxes();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.first().buttonKeys, shownKeys);
    QCOMPARE(boxes.first().result, expected);
}

// Both rows pass the same keys; with translate off, the keys themselves are the button texts.
void tst_MessageBox::buttonKeysTranslatedInHostContext_data()
{
    QTest::addColumn<bool>("translate");
    QTest::addColumn<QStringList>("texts");

    QTest::newRow("translated") << true << QStringList{"Yes", "No"};
    QTest::newRow("as given") << false << QStringList{"IDS_YES", "IDS_NO"};
}

void tst_MessageBox::buttonKeysTranslatedInHostContext()
{
    QFETCH(bool, translate);
    QFETCH(QStringList, texts);

    QStringList onScreen;
    // The texts are read inside the script because the buttons are gone once ShowMessage returns.
    // Capturing onScreen by reference works since the script runs within that call.
    HostStub::queueMessageBoxAnswer(
        0, [&onScreen](QMessageBox* box) { onScreen = buttonTextsLeftToRight(box); });
    QCOMPARE(showQuestion({"IDS_YES", "IDS_NO"}, nullptr, nullptr, translate), int(QMessageBox::Ok));

    QCOMPARE(onScreen, texts);
    QCOMPARE(HostStub::messageBoxes().value(0).buttons, texts);
    // The record keeps the untranslated keys beside the shown texts, so tests can check a button
    // without depending on the language.
    QCOMPARE(HostStub::messageBoxes().value(0).buttonKeys, (QStringList{"IDS_YES", "IDS_NO"}));
}

// One key can have a different text in each context: IDS_YES is "Yes" in one and "Yes of the
// plugin" in the other. A key without a translation comes back unchanged.
void tst_MessageBox::translationsAccumulateAndCanBeTakenBack()
{
    QCOMPARE(Change::tr("IDS_YES", "TarvexPlugin"), QStringLiteral("Yes"));
    QCOMPARE(Change::tr("IDS_YES", "DeviceMgrUIPlugin"), QStringLiteral("Yes of the plugin"));
    QCOMPARE(Change::tr("IDS_MAINFRM_PROMPT", "DeviceMgrUIPlugin"), QStringLiteral("Prompt ü"));
    QCOMPARE(Change::tr("IDS_NOT_THERE", "DeviceMgrUIPlugin"), QStringLiteral("IDS_NOT_THERE"));

    // A file that can't be loaded gives false and leaves the translations already installed in
    // place, as the next lookup shows.
    QVERIFY(!HostStub::installTranslations(QStringLiteral("/nonexistent/host.qm")));
    QCOMPARE(Change::tr("IDS_YES", "TarvexPlugin"), QStringLiteral("Yes"));

    // An empty name counts as success and removes what was installed, so the lookup falls back to
    // the key.
    QVERIFY(HostStub::installTranslations(QString()));
    QCOMPARE(Change::tr("IDS_YES", "TarvexPlugin"), QStringLiteral("IDS_YES"));
}

void tst_MessageBox::boxShowsWhatTheCallerGave()
{
    QWidget parent;
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));

    // Holds copies of the box's properties, since the box itself can't be asked after the call.
    // The defaults differ from the values expected below, so a script that never ran would fail
    // the comparisons.
    struct Seen
    {
        QString title, text, objectName;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QWidget* parent = nullptr;
        Qt::WindowType type = Qt::Widget;
        bool customized = false;
        bool modal = false;
    } seen;
    HostStub::queueMessageBoxAnswer(0, [&seen](QMessageBox* box) {
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.objectName = box->objectName();
        seen.icon = box->icon();
        seen.parent = box->parentWidget();
        seen.type = box->windowType();
        seen.customized = box->windowFlags().testFlag(Qt::CustomizeWindowHint);
        seen.modal = QApplication::activeModalWidget() == box;
    });
    // The type given here is Qt::Window, yet the box is expected to report Qt::Dialog. Qt::Dialog
    // contains the Window bit (3 against 1), so the box's type is a change from what the caller
    // passed, while the record keeps the caller's flags untouched.
    const Qt::WindowFlags flags = Qt::Window | Qt::WindowTitleHint | Qt::CustomizeWindowHint;
    CommonUtils::ShowMessage(QMessageBox::Information, &parent, "Prompt", "The card is invalid.", "", "", "",
                             true, flags, nullptr, "DeviceMgrUI_InvalidSim");

    QCOMPARE(seen.title, QStringLiteral("Prompt"));
    QCOMPARE(seen.text, QStringLiteral("The card is invalid."));
    QCOMPARE(seen.objectName, QStringLiteral("DeviceMgrUI_InvalidSim"));
    QCOMPARE(seen.icon, QMessageBox::Information);
    QCOMPARE(seen.parent, &parent);
    QCOMPARE(seen.type, Qt::Dialog);
    QVERIFY(seen.customized);
    QVERIFY(seen.modal);

    const HostStub::MessageBoxRecord record = HostStub::messageBoxes().value(0);
    QCOMPARE(record.icon, QMessageBox::Information);
    QCOMPARE(record.parent.data(), &parent);
    QVERIFY(record.hadParent);
    QCOMPARE(record.title, QStringLiteral("Prompt"));
    QCOMPARE(record.text, QStringLiteral("The card is invalid."));
    QCOMPARE(record.flags, flags);
    // No keys were given, so this is the default IDS_OK button, shown in its translated form.
    QCOMPARE(record.buttons, QStringList{"OK"});
}

// The script sees errPopup by reference and so reads what ShowMessage has stored there while the
// box is open. After the call the pointer is null again, which lets a caller use it to tell
// whether the box is still up.
void tst_MessageBox::outArgumentHoldsBoxOnlyWhileOpen()
{
    QDialog* errPopup = nullptr;
    QDialog* whileOpen = nullptr;
    QMessageBox* shown = nullptr;
    bool visible = false;
    HostStub::queueMessageBoxAnswer(1, [&](QMessageBox* box) {
        shown = box;
        whileOpen = errPopup;
        visible = errPopup && errPopup->isVisible();
    });

    QCOMPARE(showQuestion({"IDS_YES", "IDS_NO"}, &errPopup), int(QMessageBox::No));

    QVERIFY(shown);
    QCOMPARE(whileOpen, static_cast<QDialog*>(shown));
    QVERIFY(visible);
    QCOMPARE(errPopup, nullptr);
}

// The parent is on the heap because the script deletes it, which also destroys the box as its
// child while the box's loop is still running. ShowMessage then returns NoButton, since there is
// no box left for answer 0 to press.
void tst_MessageBox::boxDestroyedWithParentIsNotWrittenBack()
{
    auto* parent = new QWidget;
    parent->show();
    QVERIFY(QTest::qWaitForWindowExposed(parent));

    QDialog* errPopup = nullptr;
    quintptr shown = 0;
    HostStub::queueMessageBoxAnswer(0, [&](QMessageBox* box) {
        // The address is taken as an integer before the deletion, so the later comparison never
        // needs a live box.
        shown = reinterpret_cast<quintptr>(box);
        delete parent;
    });

    QCOMPARE(showQuestion({"IDS_YES", "IDS_NO"}, &errPopup, parent), int(QMessageBox::NoButton));

    QVERIFY(shown);
    // In this case the out-argument is not cleared: it still holds the destroyed box's address, so
    // it may be compared but not dereferenced.
    QCOMPARE(reinterpret_cast<quintptr>(errPopup), shown);
    const HostStub::MessageBoxRecord record = HostStub::messageBoxes().value(0);
    QCOMPARE(record.result, int(QMessageBox::NoButton));
    QVERIFY(record.hadParent);
    // The record's parent pointer turns null with the widget; hadParent is what still tells this
    // box from one opened without a parent.
    QVERIFY(!record.parent);
}

void tst_MessageBox::eventFromWorkerHandledWhileBoxIsOpen()
{
    EventSource source;
    EventSink sink;
    connect(&source, &EventSource::deviceEvent, &sink, &EventSink::onDeviceEvent);

    QMessageBox* shown = nullptr;
    bool arrived = false;
    HostStub::queueMessageBoxAnswer(1, [&](QMessageBox* box) {
        shown = box;
        // The spy is connected before the worker starts, so the signal can't slip by before anyone
        // listens. Its wait() runs a nested event loop, and that loop delivers the queued
        // onDeviceEvent call.
        QSignalSpy handled(&sink, &EventSink::handled);
        QScopedPointer<QThread> worker(QThread::create([&source] { emit source.deviceEvent(6500); }));
        worker->start();
        arrived = handled.wait(5000);
        // A QThread must have finished before it is destroyed, and the scoped pointer destroys it
        // at the end of this script.
        worker->wait();
    });

    QCOMPARE(showQuestion({"IDS_YES", "IDS_NO"}), int(QMessageBox::No));

    QVERIFY(arrived);
    QCOMPARE(sink.codes, QList<int>{6500});
    QCOMPARE(sink.modalWhenHandled, static_cast<QWidget*>(shown));
}

// The script just schedules the click. The zero timer fires after the script has returned, so
// openAfterScript proves that code -2 left the box open. With the box as its context, the timer
// call is dropped if the box goes first.
void tst_MessageBox::boxLeftOpenWaitsForItsAnswer()
{
    bool openAfterScript = false;
    HostStub::queueMessageBoxAnswer(-2, [&openAfterScript](QMessageBox* box) {
        QTimer::singleShot(0, box, [&openAfterScript, box] {
            openAfterScript = box->isVisible();
            for (QPushButton* button : box->findChildren<QPushButton*>()) {
                // Matches the translated text, so this depends on the translations installed in
                // init(). If no button matched, the box would stay open and the test would hang.
                if (button->text() == QLatin1String("No"))
                    QTest::mouseClick(button, Qt::LeftButton);
            }
        });
    });

    QCOMPARE(showQuestion({"IDS_YES", "IDS_NO"}), int(QMessageBox::No));
    QVERIFY(openAfterScript);
}

QTEST_MAIN(tst_MessageBox)
#include "tst_messagebox.moc"
