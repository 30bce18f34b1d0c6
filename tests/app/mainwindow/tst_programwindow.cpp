// Starts the real program on the test's X server and checks, by the picture
// it takes of its own window, that the canvas, sheet, timeline and tool bar
// are on screen and drawn.
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>

namespace {

// Parses a region written as "x,y,width,height", so "10,20,300,200" gives a 300 by 200 rectangle
// at (10,20). Text without exactly four parts gives an empty rectangle, which then fails the size
// check in the test; a part that is not a number reads as 0.
QRect rectFrom(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4)
        return {};
    return QRect(parts[0].toInt(), parts[1].toInt(), parts[2].toInt(), parts[3].toInt());
}

// Counts the different pixel values in the rectangle, right and bottom edges included. The caller
// checks first that the rectangle lies inside the image, since pixel() is only meaningful there.
int distinctColours(const QImage& image, const QRect& rect)
{
    QSet<QRgb> colours;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            colours.insert(image.pixel(x, y));
    return colours.size();
}

} // namespace

class TestProgramWindow : public QObject
{
    Q_OBJECT

    // The program's own home, kept until the program has ended.
    QTemporaryDir m_home;
    // Declared after m_home, so it is destroyed first and the program never outlives the folders
    // it was given.
    QProcess m_program;

private slots:
    // Ends any program a test left running: it asks it to stop, kills it after five seconds, then
    // waits again so the next test starts without it.
    void cleanup()
    {
        if (m_program.state() != QProcess::NotRunning) {
            m_program.terminate();
            if (!m_program.waitForFinished(5000))
                m_program.kill();
            m_program.waitForFinished(5000);
        }
    }

    void windowShowsCanvasSheetTimelineAndToolBar()
    {
        // Only the X platform plugin draws to the test's X server, so other platforms skip.
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs the test's X server");

        QVERIFY(QDir().mkpath(QStringLiteral(QUILLMERE_TEST_OUTPUT_DIR)));
        const QString shot = QStringLiteral(QUILLMERE_TEST_OUTPUT_DIR "/quillmere-window.png");
        // Removes a picture left from an earlier run, so that the wait below only ends on this
        // run's picture.
        QFile::remove(shot);

        // A first start of its own every run, in folders of its own; the
        // tutorials a first start offers are switched off.
        QVERIFY(m_home.isValid());
        {
            // The path matches XDG_CONFIG_HOME set below. The block ends the QSettings object, so
            // the value is on disk before the program starts.
            QSettings stored(m_home.filePath(QStringLiteral("config/Quillmere/Quillmere.conf")),
                             QSettings::IniFormat);
            stored.setValue(QStringLiteral("Preferences/ShowVideoTutorialsOnStartup"), false);
        }

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUILLMERE_SCREENSHOT"), shot);
        env.insert(QStringLiteral("HOME"), m_home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral("cache")));
        m_program.setProcessEnvironment(env);
        m_program.setProcessChannelMode(QProcess::ForwardedChannels);
        m_program.start(QStringLiteral(QUILLMERE_EXECUTABLE), {});
        QVERIFY2(m_program.waitForStarted(10000), qPrintable(m_program.errorString()));

        // Ends early if the program exits. The check that follows then fails with the program's
        // state rather than with a missing picture.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(shot) || m_program.state() == QProcess::NotRunning,
                                 60000);
        QCOMPARE(m_program.state(), QProcess::Running);
        qInfo("window picture: %s", qPrintable(shot));

        QImage image(shot);
        QVERIFY(!image.isNull());
        QVERIFY(image.width() >= 1000 && image.height() >= 600);
        for (const char* region : {"canvas", "sheet", "timeline", "toolbar"}) {
            // Each region's rectangle comes from the PNG text entry named after it.
            const QRect rect = rectFrom(image.text(QLatin1String(region)));
            QVERIFY2(rect.width() > 10 && rect.height() > 10, region);
            QVERIFY2(image.rect().contains(rect), region);
            const int colours = distinctColours(image, rect);
            // A blank or two-tone region, for example one filled only with a background, fails
            // with its colour count.
            QVERIFY2(colours >= 3, qPrintable(QStringLiteral("%1 shows %2 colours")
                                                  .arg(QLatin1String(region))
                                                  .arg(colours)));
        }
    }
};

QUILLMERE_TEST_MAIN(TestProgramWindow)
#include "tst_programwindow.moc"
