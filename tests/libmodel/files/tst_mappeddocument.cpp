// The bus-error guard of mapped documents answers only for the documents'
// own pages, and leaves every other bus error to whatever took it before.
#include "TestSupport.h"

#include "files/MappedDocument.h"

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <atomic>
#include <csetjmp>
#include <memory>
#include <vector>
#include <csignal>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

long pageSize()
{
    return sysconf(_SC_PAGESIZE);
}

bool writePages(QString const& path, int pages)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly)
           && file.write(QByteArray(pages * pageSize(), 'x')) == pages * pageSize();
}

// Where a bus error the test provokes on purpose lands: back at the test's
// sigsetjmp on the thread that armed it, else the process ends.
thread_local sigjmp_buf* landing = nullptr;

void onForeignBusError(int, siginfo_t*, void*)
{
    if (landing)
        siglongjmp(*landing, 1);
    signal(SIGBUS, SIG_DFL);
}

// A sent bus error taken by a handler of the test's own.
std::atomic<int> sentTaken{0};
std::atomic<int> sentCode{1};

void onSentBusError(int, siginfo_t* info, void*)
{
    sentCode = info->si_code;
    ++sentTaken;
}

} // namespace

class TestMappedDocument : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void foreignBusErrorsPassWhileDocumentsComeAndGo();
    void aSentBusErrorGoesWhereItWentWithoutTheGuard_data();
    void aSentBusErrorGoesWhereItWentWithoutTheGuard();
    void anyNumberOfDocumentsIsMappedAndGuarded();

private:
    QTemporaryDir m_folder;
};

void TestMappedDocument::initTestCase()
{
    QVERIFY(m_folder.isValid());
    // In place before any document is mapped: the guard takes over from it.
    struct sigaction action {};
    action.sa_sigaction = onForeignBusError;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    QCOMPARE(sigaction(SIGBUS, &action, nullptr), 0);
}

void TestMappedDocument::foreignBusErrorsPassWhileDocumentsComeAndGo()
{
    // A mapping that is no document's, below the documents' pages, and cut:
    // another mapped file (a font, a library) whose file shrank. While a
    // document was being mapped or let go, the guard took a fault there for
    // its own, mapped zeros over that memory and let the program go on.
    QString const foreignPath = m_folder.filePath(QStringLiteral("foreign"));
    QVERIFY(writePages(foreignPath, 2));
    QFile foreignFile(foreignPath);
    QVERIFY(foreignFile.open(QIODevice::ReadWrite));
    void* const low = reinterpret_cast<void*>(std::uintptr_t(1) << 28);
    void* const foreign = mmap(low, size_t(2 * pageSize()), PROT_READ, MAP_SHARED,
                               foreignFile.handle(), 0);
    QVERIFY(foreign != MAP_FAILED);
    auto const unmap = qScopeGuard([&] { munmap(foreign, size_t(2 * pageSize())); });
    QVERIFY(foreignFile.resize(0));

    QString const documentPath = m_folder.filePath(QStringLiteral("document"));
    QVERIFY(writePages(documentPath, 1));
    QFile documentFile(documentPath);
    QVERIFY(documentFile.open(QIODevice::ReadOnly));
    {
        Model::MappedDocument const document(&documentFile);
        QVERIFY(document.isMapped());
        if (reinterpret_cast<std::uintptr_t>(foreign) > reinterpret_cast<std::uintptr_t>(document.bytes().data()))
            QSKIP("The system placed the foreign mapping above the documents");
    }

    std::atomic<bool> stop{false};
    std::atomic<int> mapped{0};
    std::thread documents([&] {
        while (!stop) {
            Model::MappedDocument const document(&documentFile);
            if (document.isMapped())
                ++mapped;
        }
    });
    // Kept in memory: a jump back restores the registers of its sigsetjmp.
    int volatile passed = 0;
    bool volatile swallowed = false;
    constexpr int faults = 100000;
    for (int volatile i = 0; i < faults && !swallowed; i = i + 1) {
        sigjmp_buf here;
        landing = &here;
        if (sigsetjmp(here, 1) == 0) {
            (void)*static_cast<char const volatile*>(foreign);
            swallowed = true;
        } else {
            passed = passed + 1;
        }
        landing = nullptr;
    }
    stop = true;
    documents.join();
    QVERIFY2(!swallowed, qPrintable(QStringLiteral("the guard took the fault after %1 passed").arg(passed)));
    QCOMPARE(int(passed), faults);
    QVERIFY(mapped > 0);
}

void TestMappedDocument::aSentBusErrorGoesWhereItWentWithoutTheGuard_data()
{
    QTest::addColumn<QString>("before"); // what SIGBUS did before the guard
    QTest::addColumn<bool>("queued");    // sent by sigqueue, else by kill

    QTest::newRow("default, kill") << "default" << false;
    QTest::newRow("ignored, kill") << "ignored" << false;
    QTest::newRow("ignored, sigqueue") << "ignored" << true;
    QTest::newRow("handled, kill") << "handled" << false;
}

// A bus error sent by kill or sigqueue does not come back by itself: the
// guard reset SIGBUS to its default and returned, so that the signal ended
// nothing and a cut document ended the program later. Each case runs in a
// child process of its own, which the signal may end.
void TestMappedDocument::aSentBusErrorGoesWhereItWentWithoutTheGuard()
{
    QFETCH(QString, before);
    QFETCH(bool, queued);

    QString const path = m_folder.filePath(QStringLiteral("sent"));
    QVERIFY(writePages(path, 2));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));

    enum Outcome { GuardHolds, NotMapped, SignalNotTaken, SurvivedTheDefault, CutNotAnswered };
    std::fflush(nullptr);
    pid_t const child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        rlimit const noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        prctl(PR_SET_DUMPABLE, 0);
        struct sigaction action {};
        sigemptyset(&action.sa_mask);
        if (before == QLatin1String("handled")) {
            action.sa_sigaction = onSentBusError;
            action.sa_flags = SA_SIGINFO;
        } else {
            action.sa_handler = before == QLatin1String("ignored") ? SIG_IGN : SIG_DFL;
        }
        sigaction(SIGBUS, &action, nullptr);
        Model::MappedDocument const document(&file);
        if (!document.isMapped())
            _exit(NotMapped);
        if (queued)
            sigqueue(getpid(), SIGBUS, sigval{});
        else
            kill(getpid(), SIGBUS);
        if (before == QLatin1String("default"))
            _exit(SurvivedTheDefault);
        if (before == QLatin1String("handled") && (sentTaken != 1 || sentCode > 0))
            _exit(SignalNotTaken);
        // The guard still answers for the document.
        if (truncate(QFile::encodeName(path).constData(), 0) != 0)
            _exit(NotMapped);
        char const byte = *static_cast<char const volatile*>(document.bytes().data() + pageSize());
        _exit(byte == 0 && document.changed() ? GuardHolds : CutNotAnswered);
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    if (before == QLatin1String("default")) {
        QVERIFY2(WIFSIGNALED(status), qPrintable(QStringLiteral("exit %1").arg(WEXITSTATUS(status))));
        QCOMPARE(WTERMSIG(status), SIGBUS);
    } else {
        QVERIFY2(WIFEXITED(status), qPrintable(QStringLiteral("signal %1").arg(WTERMSIG(status))));
        QCOMPARE(WEXITSTATUS(status), int(GuardHolds));
    }
}

// Past sixteen documents held at once, a new one was read whole into
// memory without a word: a scene file of 256 MB took 256 MB more.
void TestMappedDocument::anyNumberOfDocumentsIsMappedAndGuarded()
{
    constexpr int count = 40;
    std::vector<std::unique_ptr<QFile>> files;
    std::vector<std::unique_ptr<Model::MappedDocument>> documents;
    for (int i = 0; i < count; ++i) {
        QString const path = m_folder.filePath(QStringLiteral("many%1").arg(i));
        QVERIFY(writePages(path, 2));
        files.push_back(std::make_unique<QFile>(path));
        QVERIFY(files.back()->open(QIODevice::ReadOnly));
        documents.push_back(std::make_unique<Model::MappedDocument>(files.back().get()));
        QVERIFY2(documents.back()->isMapped(), qPrintable(QStringLiteral("document %1").arg(i + 1)));
    }
    // Every one of them still answered for: the last one cut, its vanished
    // page reads as zeros, and the others keep their bytes.
    QVERIFY(QFile::resize(files.back()->fileName(), 0));
    Model::MappedDocument const& last = *documents.back();
    char const byte = *static_cast<char const volatile*>(last.bytes().data() + pageSize());
    QCOMPARE(byte, '\0');
    QVERIFY(last.changed());
    for (int i = 0; i + 1 < count; ++i) {
        QCOMPARE(documents[size_t(i)]->bytes().at(pageSize()), 'x');
        QVERIFY(!documents[size_t(i)]->changed());
    }
}

QUILLMERE_TEST_MAIN(TestMappedDocument)
#include "tst_mappeddocument.moc"
