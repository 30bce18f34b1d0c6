/*
 * Drives the three export dialogs through their named child widgets and checks what each records:
 * the video dialog's scale list, resolution readout and format-dependent boxes, the frames
 * dialog's choices and series name, and the exposure-sheet dialog's package name, folder and
 * replace prompt. Each test builds a dialog from a settings value, changes its widgets as a user
 * would, then reads dialog.settings() back. Prompts go through Prompter, whose handler a test
 * replaces to record the requests and give the answers; cleanup clears it after each test. A
 * default US English locale fixes the digit grouping the readouts are compared with.
 */
#include "dialogs/ExportExposureSheetDialog.h"
#include "dialogs/ExportFramesDialog.h"
#include "dialogs/ExportVideoDialog.h"
#include "prompts/Prompter.h"

#include "../../libmodel/export/ExportFixture.h"
#include "TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>

using Model::ExportExposureSheetSettings;
using Model::ExportFramesSettings;
using Model::ExportVideoSettings;
using Model::Prompter;

namespace {

// Finds a child by object name; a missing name stops the whole run with qFatal instead of handing
// back null for a later call to dereference.
template <typename T = QWidget>
T* child(QWidget* w, const char* name)
{
    T* c = w->findChild<T*>(QString::fromLatin1(name));
    if (!c)
        qFatal("no child %s", name);
    return c;
}

// Reads each entry's item data, the percent as an int, not its shown text, so the lists compare
// without the locale or any label wording.
QList<int> scaleItems(QWidget* dialog)
{
    auto* box = child<QComboBox>(dialog, "comboBoxScale");
    QList<int> items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemData(i).toInt();
    return items;
}

// Presses the dialog's own Ok button, so the dialog's checks and prompts run as on a user's click
// rather than through accept().
void clickOk(QWidget* dialog)
{
    child<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Ok)->click();
}

} // namespace

class TestExportDialogs : public QObject
{
    Q_OBJECT

private slots:
    // Fixes digit grouping: "7,680 x 4,320" expects a comma as the thousands separator.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    // The handlers set below capture test locals by reference; clearing the handler after each
    // test keeps a later prompt from reaching locals that are gone.
    void cleanup() { Prompter::setHandler({}); }

    void videoScaleChoicesFollowFrameSizeAndFormat_data()
    {
        QTest::addColumn<QSize>("frame");
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("stored");
        QTest::addColumn<QList<int>>("offered");
        QTest::addColumn<int>("chosen");
        QTest::addColumn<QString>("readout");
        QTest::addColumn<bool>("okEnabled");

        // Every scale the video dialog can offer, largest first; the rows expect this order, or a
        // part of it, in the combo box.
        const QList<int> all{400, 200, 100, 50, 25};
        QTest::newRow("HD at 400 % stays") << QSize(1920, 1080) << int(ExportVideoSettings::MP4) << 400 << all
                                           << 400 << "7,680 x 4,320" << true;
        QTest::newRow("GIF never enlarges") << QSize(1920, 1080) << int(ExportVideoSettings::GIF) << 200
                                            << QList<int>{100, 50, 25} << 100 << "1,920 x 1,080" << true;
        QTest::newRow("large frame loses the big scales")
            << QSize(8192, 8192) << int(ExportVideoSettings::ProRes) << 400 << QList<int>{100, 50, 25} << 100
            << "8,192 x 8,192" << true;
        QTest::newRow("unknown stored scale falls back to 100") << QSize(640, 480) << int(ExportVideoSettings::MP4)
                                                                << 33 << all << 100 << "640 x 480" << true;
        // 101 at 50 % is 50.5 and 7 at 50 % is 3.5, shown as 51 x 4, so halves go up rather than
        // down or to even.
        QTest::newRow("odd sizes round half away from zero") << QSize(101, 7) << int(ExportVideoSettings::MP4) << 50
                                                             << all << 50 << "51 x 4" << true;
        // A frame too large for every scale gets an empty list, a chosen scale of 0, a "0 x 0"
        // readout and a disabled Ok button.
        QTest::newRow("nothing fits") << QSize(50000, 50000) << int(ExportVideoSettings::MP4) << 100 << QList<int>{}
                                      << 0 << "0 x 0" << false;
    }

    // The readout label must also stay disabled: it shows the size but is never edited.
    void videoScaleChoicesFollowFrameSizeAndFormat()
    {
        QFETCH(QSize, frame);
        QFETCH(int, format);
        QFETCH(int, stored);
        ExportVideoSettings in;
        in.videoFormat = ExportVideoSettings::VideoFormat(format);
        in.scalePercent = stored;
        UI::ExportVideoDialog dialog(in, frame);
        QFETCH(QList<int>, offered);
        QCOMPARE(scaleItems(&dialog), offered);
        QFETCH(int, chosen);
        QCOMPARE(dialog.settings().scalePercent, chosen);
        QFETCH(QString, readout);
        QCOMPARE(child<QLabel>(&dialog, "labelResolution")->text(), readout);
        QVERIFY(!child<QLabel>(&dialog, "labelResolution")->isEnabled());
        QFETCH(bool, okEnabled);
        QCOMPARE(child<QDialogButtonBox>(&dialog, "buttonBox")->button(QDialogButtonBox::Ok)->isEnabled(),
                 okEnabled);
    }

    // Starts at 200 %, which a movie format offers; 1920 x 1080 at 200 % reads 3,840 x 2,160.
    void videoFormatSwitchRefillsScalesAndReadoutFollows()
    {
        ExportVideoSettings in;
        in.scalePercent = 200;
        UI::ExportVideoDialog dialog(in, QSize(1920, 1080));
        auto* box = child<QComboBox>(&dialog, "comboBoxScale");
        auto* readout = child<QLabel>(&dialog, "labelResolution");
        QCOMPARE(readout->text(), QString("3,840 x 2,160"));

        // GIF drops the enlarging scales, so the stored 200 falls back to 100 in both the list and
        // the settings.
        child<QRadioButton>(&dialog, "radioButton_GIF")->setChecked(true);
        QCOMPARE(scaleItems(&dialog), (QList<int>{100, 50, 25}));
        QCOMPARE(dialog.settings().videoFormat, ExportVideoSettings::GIF);
        QCOMPARE(dialog.settings().scalePercent, 100);

        // 1920 x 1080 at 25 % is 480 x 270; the readout follows the combo box, not only the
        // format.
        box->setCurrentIndex(box->findData(25));
        QCOMPARE(dialog.settings().scalePercent, 25);
        QCOMPARE(readout->text(), QString("480 x 270"));

        // Back to a movie format: the list grows again and keeps the choice.
        child<QRadioButton>(&dialog, "radioButton_MP4")->setChecked(true);
        QCOMPARE(scaleItems(&dialog).size(), 5);
        QCOMPARE(box->currentData().toInt(), 25);
        QCOMPARE(dialog.settings().videoFormat, ExportVideoSettings::MP4);
    }

    void videoBoxesFollowFormatWithoutLosingStoredChoices_data()
    {
        QTest::addColumn<bool>("audioAvailable");
        QTest::newRow("scene with sound") << true;
        QTest::newRow("silent scene") << false;
    }

    // The stored record asks for alpha and audio with ProRes, and audio is offered only when the
    // scene has sound.
    void videoBoxesFollowFormatWithoutLosingStoredChoices()
    {
        QFETCH(bool, audioAvailable);
        ExportVideoSettings in;
        in.videoFormat = ExportVideoSettings::ProRes;
        in.includeAlpha = true;
        in.includeAudio = true;
        in.audioAvailable = audioAvailable;
        UI::ExportVideoDialog dialog(in, QSize(640, 480));
        auto* alpha = child<QCheckBox>(&dialog, "checkBox_IncludeAlpha");
        auto* audio = child<QCheckBox>(&dialog, "checkBox_IncludeAudio");

        QVERIFY(alpha->isEnabled() && alpha->isChecked());
        QCOMPARE(audio->isEnabled(), audioAvailable);
        QCOMPARE(audio->isChecked(), audioAvailable);

        // GIF disables and unchecks both boxes; MP4 brings back only the audio box's check, and
        // only where sound exists, while alpha stays off.
        child<QRadioButton>(&dialog, "radioButton_GIF")->setChecked(true);
        QVERIFY(!alpha->isEnabled() && !alpha->isChecked());
        QVERIFY(!audio->isEnabled() && !audio->isChecked());
        child<QRadioButton>(&dialog, "radioButton_MP4")->setChecked(true);
        QVERIFY(!alpha->isEnabled() && !alpha->isChecked());
        QCOMPARE(audio->isChecked(), audioAvailable);
        // Looking at other formats changed none of the stored flags.
        QVERIFY(dialog.settings().includeAlpha);
        QVERIFY(dialog.settings().includeAudio);

        // With sound, one click clears includeAudio; without it the disabled box is left alone, so
        // the stored true survives and the last check expects !audioAvailable.
        if (audioAvailable) {
            audio->click();
            QVERIFY(!dialog.settings().includeAudio);
        }
        child<QRadioButton>(&dialog, "radioButton_VisibleLayers")->click();
        child<QRadioButton>(&dialog, "radioButton_RangeOnly")->click();
        const ExportVideoSettings out = dialog.settings();
        QCOMPARE(out.layers, ExportVideoSettings::VisibleLayers);
        QCOMPARE(out.frames, ExportVideoSettings::RangeOnly);
        QCOMPARE(out.videoFormat, ExportVideoSettings::MP4);
        QCOMPARE(out.includeAudio, !audioAvailable);
    }

    // Opens on a stored record, checks the radio buttons and boxes it shows, then clicks each
    // group to a new choice and reads the result back.
    void framesRecordInChangesOut()
    {
        ExportFramesSettings in;
        in.clones = ExportFramesSettings::IncludeClonesSimpleSequence;
        in.layers = ExportFramesSettings::ActiveLayerOnly;
        in.includeAlpha = true;
        UI::ExportFramesDialog dialog(in);
        QVERIFY(child<QRadioButton>(&dialog, "radioButton_SimpleUnbrokenSequence")->isChecked());
        QVERIFY(child<QRadioButton>(&dialog, "radioButton_ActiveLayerOnly")->isChecked());
        QVERIFY(child<QCheckBox>(&dialog, "checkBox_IncludeAlpha")->isChecked());
        QVERIFY(!child<QCheckBox>(&dialog, "checkBox_ExportAudio")->isEnabled());
        QCOMPARE(child<QDialogButtonBox>(&dialog, "buttonBox")->button(QDialogButtonBox::Ok)->text(),
                 QString("Export Frames"));

        child<QRadioButton>(&dialog, "radioButton_AllLayers")->click();
        child<QRadioButton>(&dialog, "radioButton_RangeOnly")->click();
        child<QRadioButton>(&dialog, "radioButton_IncludeClones")->click();
        child<QRadioButton>(&dialog, "radioButton_OpenEXR")->click();
        auto* combine = child<QCheckBox>(&dialog, "checkBox_CombineLayers");
        // Two clicks return the box to where it started, so combineLayers is expected unset, as
        // the record never set it.
        combine->click();
        combine->click();
        child<QCheckBox>(&dialog, "checkBox_MakeAllLinesBlack")->click();
        child<QCheckBox>(&dialog, "checkBox_IncludeAlpha")->click();

        const ExportFramesSettings out = dialog.settings();
        QCOMPARE(out.layers, ExportFramesSettings::AllLayers);
        QCOMPARE(out.frames, ExportFramesSettings::RangeOnly);
        QCOMPARE(out.clones, ExportFramesSettings::IncludeClones);
        QCOMPARE(out.imageFormat, ExportFramesSettings::OpenEXR);
        QVERIFY(!out.combineLayers);
        QVERIFY(out.makeAllLinesBlack);
        QVERIFY(!out.includeAlpha);
    }

    // The name typed in the file dialog of a frames export, and the files it
    // gives for one original on a layer "A".
    void framesTakeTheTypedExtensionOfTheirFormatOff_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("written");
        const int png = ExportFramesSettings::PNG;
        const int exr = ExportFramesSettings::OpenEXR;
        QTest::newRow("walk") << "walk" << png << "walk.A.0001.png";
        QTest::newRow("walk.png") << "walk.png" << png << "walk.A.0001.png";
        QTest::newRow("walk.PNG") << "walk.PNG" << png << "walk.A.0001.png";
        QTest::newRow("walk.v2") << "walk.v2" << png << "walk.v2.A.0001.png";
        QTest::newRow("walk.exr, OpenEXR") << "walk.exr" << exr << "walk.A.0001.exr";
        QTest::newRow("walk.png, OpenEXR") << "walk.png" << exr << "walk.png.A.0001.exr";
    }

    // The export writes one frame of a single layer "A", so the folder holds exactly one file
    // whose name shows what seriesName kept.
    void framesTakeTheTypedExtensionOfTheirFormatOff()
    {
        QFETCH(QString, typed);
        QFETCH(int, format);
        QFETCH(QString, written);
        ExportFixture::ExportScene s;
        s.add("A", "A");
        QTemporaryDir dir;
        const ExportFixture::Prompts prompts;
        // Only an extension matching the chosen format is taken off, in any case: "walk.png" stays
        // whole for OpenEXR and "walk.v2" keeps its ".v2".
        const QString name = UI::ExportFramesDialog::seriesName(typed, ExportFramesSettings::ImageFormat(format));
        ExportFixture::exportAs(format == ExportFramesSettings::OpenEXR ? ExportFixture::Kind::ExrFrames
                                                                        : ExportFixture::Kind::PngFrames,
                                s.scene, dir.path(), name);
        QCOMPARE(ExportFixture::listing(dir.path()), QStringList{written});
        // The export must succeed silently: the prompts fixture collects critical messages and
        // none may appear.
        QCOMPARE(prompts.critical, QStringList());
    }

    // The name of the package as typed beside the ".oca" label; an empty
    // stored name means the dialog refuses it with a warning and stays.
    void exposureSheetTakesATypedPackageExtensionOff_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("walk") << "walk" << "walk.oca";
        QTest::newRow("walk.oca") << "walk.oca" << "walk.oca";
        QTest::newRow("walk.OCA") << "walk.OCA" << "walk.oca";
        QTest::newRow("walk.v2") << "walk.v2" << "walk.v2.oca";
        QTest::newRow("blank") << "  " << "";
        QTest::newRow(".oca names nothing") << " .oca" << "";
    }

    // The handler records only the kind of each prompt and answers with an empty reply, so a
    // warning is seen without blocking the test.
    void exposureSheetTakesATypedPackageExtensionOff()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QTemporaryDir dir;
        ExportExposureSheetSettings in;
        in.exportDir = dir.path();
        UI::ExportExposureSheetDialog dialog(in);
        child<QLineEdit>(&dialog, "lineEdit_Name")->setText(typed);
        QList<Prompter::Kind> asked;
        Prompter::setHandler([&](const Prompter::Request& r) {
            asked << r.kind;
            return Prompter::Reply{};
        });
        QSignalSpy accepted(&dialog, &QDialog::accepted);
        clickOk(&dialog);
        // A blank name, or ".oca" alone, is refused: no accept, one warning, and the dialog stays
        // open.
        if (stored.isEmpty()) {
            QCOMPARE(accepted.count(), 0);
            QCOMPARE(asked, QList<Prompter::Kind>{Prompter::Kind::Warning});
            return;
        }
        QCOMPARE(accepted.count(), 1);
        QCOMPARE(asked, QList<Prompter::Kind>());
        QCOMPARE(dialog.settings().name, stored);
    }

    // A stored name carries ".oca", but the edit shows it without; Ok puts the extension back and
    // stores the folder as an absolute path.
    void exposureSheetStoresPackageNameAndAbsoluteFolder()
    {
        QTemporaryDir dir;
        ExportExposureSheetSettings in;
        in.name = QStringLiteral("shot.oca"); // as stored after an earlier export
        in.exportDir = dir.path();
        in.imageFormat = ExportExposureSheetSettings::OpenEXR;
        UI::ExportExposureSheetDialog dialog(in);
        QCOMPARE(child<QLineEdit>(&dialog, "lineEdit_Name")->text(), QString("shot"));
        QVERIFY(child<QRadioButton>(&dialog, "radioButton_OpenEXR")->isChecked());
        QVERIFY(!child<QCheckBox>(&dialog, "checkBox_ExportAudio")->isEnabled());
        QVERIFY(child<QLabel>(&dialog, "label_More")->text().contains("More info here!"));
        int asked = 0;
        Prompter::setHandler([&](const Prompter::Request&) {
            ++asked;
            return Prompter::Reply{};
        });

        child<QRadioButton>(&dialog, "radioButton_RangeOnly")->click();
        QSignalSpy accepted(&dialog, &QDialog::accepted);
        clickOk(&dialog);
        QCOMPARE(accepted.count(), 1);
        QCOMPARE(asked, 0);
        QCOMPARE(dialog.settings().name, QString("shot.oca"));
        // QDir::absolutePath is used on both sides so the compare holds however the temporary path
        // was spelled.
        QCOMPARE(dialog.settings().exportDir, QDir(dir.path()).absolutePath());
        QCOMPARE(dialog.settings().frames, ExportExposureSheetSettings::RangeOnly);
        QCOMPARE(dialog.settings().imageFormat, ExportExposureSheetSettings::OpenEXR);
    }

    void exposureSheetAsksBeforeReplacing_data()
    {
        QTest::addColumn<QString>("existing"); // "dir", "file" or "link"
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("title");
        // "link": a link at the name to a folder elsewhere, whose content the
        // package replaces.
        for (const char* kind : {"dir", "file", "link"}) {
            // A plain file gets the file title; a folder and a link to a folder both get the
            // directory title.
            const QString title = QString(kind) == "file" ? "Remove existing file?" : "Remove existing directory?";
            QTest::addRow("%s, No", kind) << kind << int(QMessageBox::No) << title;
            QTest::addRow("%s, Yes", kind) << kind << int(QMessageBox::Yes) << title;
        }
    }

    // Creates an entry at the package path, then points the dialog at it with a different stored
    // name and folder, so a refusal can be told from an accept.
    void exposureSheetAsksBeforeReplacing()
    {
        QFETCH(QString, existing);
        QFETCH(int, answer);
        QTemporaryDir dir;
        const QString package = dir.filePath("shot.oca");
        if (existing == "dir") {
            QVERIFY(QDir().mkpath(package));
        } else if (existing == "file") {
            QFile f(package);
            QVERIFY(f.open(QIODevice::WriteOnly));
        } else {
            QVERIFY(QDir().mkpath(dir.filePath("elsewhere")));
            // A symbolic link at the package name to a real folder beside it; the prompt must name
            // both the link and its target.
            QVERIFY(QFile::link(dir.filePath("elsewhere"), package));
        }
        ExportExposureSheetSettings in;
        in.name = "first";
        in.exportDir = "/nowhere";
        UI::ExportExposureSheetDialog dialog(in);
        child<QLineEdit>(&dialog, "lineEdit_Name")->setText("shot");
        child<QLineEdit>(&dialog, "lineEdit_Location")->setText(dir.path());
        QList<Prompter::Request> asked;
        Prompter::setHandler([&](const Prompter::Request& r) {
            asked << r;
            Prompter::Reply reply;
            reply.button = QMessageBox::StandardButton(answer);
            return reply;
        });
        QSignalSpy accepted(&dialog, &QDialog::accepted);
        clickOk(&dialog);

        // Exactly one question, with Yes and No only, naming the absolute path about to be
        // replaced.
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].kind, Prompter::Kind::Question);
        QFETCH(QString, title);
        QCOMPARE(asked[0].title, title);
        QVERIFY(asked[0].text.contains(QFileInfo(package).absoluteFilePath()));
        if (existing == "link")
            QVERIFY2(asked[0].text.contains(QFileInfo(dir.filePath("elsewhere")).absoluteFilePath()),
                     qPrintable(asked[0].text));
        QCOMPARE(asked[0].buttons, QMessageBox::Yes | QMessageBox::No);
        // Yes accepts and stores the name with its extension; No keeps the dialog open and the
        // record as it came in.
        if (answer == QMessageBox::Yes) {
            QCOMPARE(accepted.count(), 1);
            QCOMPARE(dialog.settings().name, QString("shot.oca"));
        } else {
            // The dialog stays with every edit; the record is untouched.
            QCOMPARE(accepted.count(), 0);
            QCOMPARE(child<QLineEdit>(&dialog, "lineEdit_Name")->text(), QString("shot"));
            QCOMPARE(dialog.settings().name, QString("first"));
            QCOMPARE(dialog.settings().exportDir, QString("/nowhere"));
        }
        // QFileInfo::exists follows a link to its target, so isSymLink counts the link itself;
        // answering the prompt alone removes nothing.
        QVERIFY(QFileInfo(package).exists() || QFileInfo(package).isSymLink());
    }

    // A relative folder typed in the edit resolves against the current directory when Ok is
    // pressed, which the test points at a temporary one.
    void exposureSheetResolvesRelativeFolderAndBrowses()
    {
        QTemporaryDir dir;
        const QString previous = QDir::currentPath();
        QDir::setCurrent(dir.path());
        UI::ExportExposureSheetDialog dialog(ExportExposureSheetSettings{});
        QCOMPARE(child<QLineEdit>(&dialog, "lineEdit_Location")->text(), QString());
        child<QLineEdit>(&dialog, "lineEdit_Location")->setText("Somewhere");
        child<QLineEdit>(&dialog, "lineEdit_Name")->setText("take");
        clickOk(&dialog);
        // Restored before the compare: a failing QCOMPARE returns at once and would leave the
        // current directory inside a temporary one that is removed at scope end.
        QDir::setCurrent(previous);
        QCOMPARE(dialog.settings().exportDir, QDir(dir.path()).absoluteFilePath("Somewhere"));

        QString proposed;
        Prompter::setHandler([&](const Prompter::Request& r) {
            Prompter::Reply reply;
            // Only the folder chooser's request gets an answer; its proposed directory is the
            // edit's text as typed, not the resolved path.
            if (r.kind == Prompter::Kind::ExistingDirectory) {
                proposed = r.directory;
                reply.files << "/chosen/folder";
            }
            return reply;
        });
        child<QPushButton>(&dialog, "pushButton_Browse")->click();
        // "Somewhere" is passed on unresolved, and the chosen folder replaces the edit's text.
        QCOMPARE(proposed, QString("Somewhere"));
        QCOMPARE(child<QLineEdit>(&dialog, "lineEdit_Location")->text(), QString("/chosen/folder"));
        // A cancelled folder choice keeps the text.
        Prompter::setHandler([](const Prompter::Request&) { return Prompter::Reply{}; });
        child<QPushButton>(&dialog, "pushButton_Browse")->click();
        QCOMPARE(child<QLineEdit>(&dialog, "lineEdit_Location")->text(), QString("/chosen/folder"));
    }
};

QUILLMERE_TEST_MAIN(TestExportDialogs)
#include "tst_exportdialogs.moc"
