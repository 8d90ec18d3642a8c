// The suite as `cmake --install` and the Debian package lay it out: the
// suite folder <prefix>/lib/kelvora with the programs at the relative paths
// they start each other by, links in bin/, desktop entries, file types,
// icons, AppStream data, manual pages and the package's own fields.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <unistd.h>

#include <algorithm>

namespace {

// The defaults describe a run that never ended properly: a program that can't start, crashes or
// runs out of time leaves -1 and two empty texts. A check for exit code 0 therefore covers those
// cases as well as an ordinary error code.
struct ProgramRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// What a symbolic link says, unresolved.
QString LinkText(const QString& link)
{
    // readlink writes no terminating zero, so the text is built from the returned length alone. A
    // path that is missing or is no link gives -1 and so a null string, which equals none of the
    // expected targets.
    char buf[4096];
    const ssize_t n = ::readlink(QFile::encodeName(link).constData(), buf, sizeof buf);
    return n < 0 ? QString() : QString::fromUtf8(buf, static_cast<int>(n));
}

// The arguments go to the program one by one with no shell between, so scratch paths need no
// quoting here. The limit is in milliseconds, two minutes unless the caller gives more. Both
// output streams are read only after the program has ended.
ProgramRun RunProgram(const QString& program, const QStringList& args, int timeoutMs = 120000)
{
    QProcess p;
    p.start(program, args);
    ProgramRun r;
    // waitForFinished is also false when the program could not be started. The exit status is
    // asked second because it means something only once the process has ended; a crash is told
    // apart there, as its exit code would not be valid.
    if (!p.waitForFinished(timeoutMs) || p.exitStatus() != QProcess::NormalExit)
        return r;
    r.exitCode = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// One installation into a scratch root, shared by the tests below.
class Installed : public ::testing::Test {
protected:
    // GoogleTest calls this once, before the first test of the fixture, so all of them look at the
    // same tree and must not change it. The prefix is the usr folder inside the scratch root,
    // which leaves room beside it for etc.
    static void SetUpTestSuite()
    {
        root_ = new QTemporaryDir;
        const ProgramRun r = RunProgram(QStringLiteral(KELVORA_CMAKE),
                                        {QStringLiteral("--install"), QStringLiteral(KELVORA_BINARY_DIR),
                                         QStringLiteral("--prefix"), root_->filePath(QStringLiteral("usr"))});
        // The result is only noted here. SetUp turns it into a failure for each test and shows
        // this output as the reason, so both streams are kept together.
        installOutput_ = new QString(r.out + r.err);
        installed_ = r.exitCode == 0;
    }
    // Deleting the QTemporaryDir removes the installed tree from disk, so no path from Usr may be
    // used after this.
    static void TearDownTestSuite()
    {
        delete root_;
        delete installOutput_;
    }
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on to examine
    // a tree that was installed in part.
    void SetUp() override { ASSERT_TRUE(installed_) << installOutput_->toStdString(); }

    // Takes a path below the prefix without a leading slash: "bin/kelvora" becomes
    // <root>/usr/bin/kelvora. What lies outside the prefix, such as etc/fonts, has to be reached
    // through root_ itself.
    static QString Usr(const QString& relative) { return root_->filePath(QStringLiteral("usr/") + relative); }

    // These are static because GoogleTest makes a new fixture object for each test, while the
    // installation has to outlast them all.
    static QTemporaryDir* root_;
    static QString* installOutput_;
    static bool installed_;
};

QTemporaryDir* Installed::root_ = nullptr;
QString* Installed::installOutput_ = nullptr;
bool Installed::installed_ = false;

TEST_F(Installed, ProgramsSitInTheSuiteFolderAndBinHoldsRelativeLinks)
{
    // The target is written from the prefix and serves twice: Usr makes the program's path of it,
    // and "../" before it gives the text the link must hold. For kelvora that text is
    // ../lib/kelvora/xiushi/Kelvora, read from within bin/.
    struct Link {
        const char* name;
        const char* target;
    };
    for (const Link& l :
         {Link{"kelvora", "lib/kelvora/xiushi/Kelvora"}, Link{"kelvora-cli", "lib/kelvora/xiushi/kelvora-cli"},
          Link{"pivona", "lib/kelvora/Pivona"}}) {
        const QFileInfo program(Usr(QString::fromLatin1(l.target)));
        // isFile follows links, so isSymLink is asked as well: the suite folder must hold the
        // program itself and not another link.
        EXPECT_TRUE(program.isFile() && program.isExecutable() && !program.isSymLink()) << l.target;
        const QString link = Usr(QStringLiteral("bin/") + QString::fromLatin1(l.name));
        ASSERT_TRUE(QFileInfo(link).isSymLink()) << l.name;
        // Relative, so the tree works wherever it is unpacked.
        EXPECT_EQ(LinkText(link), QStringLiteral("../") + QString::fromLatin1(l.target)) << l.name;
        // The text alone does not prove that the link arrives. Both paths are resolved to the real
        // file and compared, which also covers any link in the folders on the way.
        EXPECT_EQ(QFileInfo(link).canonicalFilePath(), program.canonicalFilePath()) << l.name;
    }
    // The relative starts hold both ways: the launcher starts xiushi/Kelvora
    // beside it, and Kelvora starts Pivona in the folder above its own.
    const QString launcherFolder = QFileInfo(Usr(QStringLiteral("bin/pivona"))).canonicalPath();
    // canonicalPath follows the link before it takes the folder, so bin/pivona gives lib/kelvora
    // and not bin. This is the folder a relative start from the running program has to work from.
    EXPECT_TRUE(QFileInfo::exists(launcherFolder + QStringLiteral("/xiushi/Kelvora")));
    // This is usr/lib/kelvora/xiushi. One step up from it lies Pivona; three steps up, past
    // kelvora and lib, lies usr, from which share/kelvora is reached. Moving the program one
    // folder deeper would break both paths.
    const QString programFolder = QFileInfo(Usr(QStringLiteral("bin/kelvora"))).canonicalPath();
    EXPECT_EQ(QFileInfo(programFolder + QStringLiteral("/../Pivona")).canonicalFilePath(),
              QFileInfo(Usr(QStringLiteral("lib/kelvora/Pivona"))).canonicalFilePath());
    // The help page and the report templates where Kelvora looks for them
    // from its own folder.
    for (const char* data : {"help/index.html", "templates/检测报告1.docx", "templates/检测报告2.docx"})
        EXPECT_TRUE(
            QFileInfo::exists(programFolder + QStringLiteral("/../../../share/kelvora/") + QString::fromUtf8(data)))
            << data;
}

TEST_F(Installed, CommandLineToolRunsThroughItsLinkAndTellsTheSuiteVersion)
{
    const ProgramRun r = RunProgram(Usr(QStringLiteral("bin/kelvora-cli")), {QStringLiteral("--version")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The whole output is compared, line end included, so an extra line such as a warning on
    // standard output fails the test.
    EXPECT_EQ(r.out, QStringLiteral("kelvora-cli 1.10\n"));
    // Ties the version given by the build to the same literal the tool's output is held to. A new
    // version has to be entered in both lines here, and in the package's file name and Version
    // field in the Debian test.
    EXPECT_EQ(QStringLiteral(KELVORA_VERSION), QStringLiteral("1.10"));
}

// The commands `kelvora-cli --help` lists, and the options `COMMAND --help`
// lists (but --help itself), as a user reads them.
QStringList CliCommands(const QString& cli)
{
    QStringList names;
    // Takes a word of small letters that stands exactly two spaces in and is followed by a space.
    // From "  render  FILE" it takes "render"; deeper indented continuation lines and lines that
    // begin with an option do not match. A command with a digit or hyphen in its name would need a
    // wider pattern.
    static const QRegularExpression kLine(QStringLiteral("^  ([a-z]+) "));
    // A run that fails gives an empty text and so an empty list. The caller has to check that the
    // names it knows are there before it relies on a loop over the result.
    for (const QString& line : RunProgram(cli, {QStringLiteral("--help")}).out.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = kLine.match(line);
        if (m.hasMatch())
            names << m.captured(1);
    }
    return names;
}

QStringList CliOptions(const QString& cli, const QString& command)
{
    QStringList options;
    // An option counts at the start of a line after two spaces, or after a comma and a space. "
    // -o, --output FILE" thus gives both "-o" and "--output", while an option merely mentioned in
    // running text is passed over unless a comma comes before it.
    static const QRegularExpression kOption(QStringLiteral("(?:^  |, )(--?[a-z][a-z0-9-]*)"));
    for (const QString& line : RunProgram(cli, {command, QStringLiteral("--help")}).out.split(QLatin1Char('\n'))) {
        // One line can hold several spellings of an option, so every match in it is taken and each
        // spelling is later looked for by itself.
        for (auto it = kOption.globalMatch(line); it.hasNext();) {
            const QString o = it.next().captured(1);
            if (o != QLatin1String("-h") && o != QLatin1String("--help"))
                options << o;
        }
    }
    return options;
}

// Both are made from the parser by the build; they must name everything the
// help does, each option under its own command.
TEST_F(Installed, ManualPageAndBashCompletionKnowEveryCommandAndOption)
{
    const QString cli = Usr(QStringLiteral("bin/kelvora-cli"));
    // The loops below run over what the help lists, so a new command is checked without a change
    // here. That only works if the help was read properly: an empty list would pass them unseen,
    // hence the known names are asserted first.
    const QStringList commands = CliCommands(cli);
    for (const char* expected :
         {"info", "render", "report", "xlsx", "print", "export", "import", "batch", "thresholds"})
        ASSERT_TRUE(commands.contains(QString::fromLatin1(expected)))
            << expected << " in " << commands.join(' ').toStdString();

    // The same guard for the options: if the pattern stopped fitting the help's layout, render's
    // list would come out short and the test would stop here.
    const QStringList render = CliOptions(cli, QStringLiteral("render"));
    for (const char* o : {"-o", "--output", "--view", "--area", "--format", "--standard"})
        ASSERT_TRUE(render.contains(QString::fromLatin1(o))) << o << " in " << render.join(' ').toStdString();

    // gzip -dc writes the unpacked page to standard output and leaves the installed file as it is.
    const ProgramRun page = RunProgram(QStringLiteral("gzip"),
                                       {QStringLiteral("-dc"), Usr(QStringLiteral("share/man/man1/kelvora-cli.1.gz"))});
    ASSERT_EQ(page.exitCode, 0);
    const QString completion = Usr(QStringLiteral("share/bash-completion/completions/kelvora-cli"));
    ASSERT_TRUE(QFileInfo::exists(completion));
    for (const QString& command : commands) {
        const QStringList options = CliOptions(cli, command);
        // The command's entry runs from its heading to the next one.
        // A command with actions has an entry for each ("project info").
        static const QRegularExpression kHeading(QStringLiteral("\n\\\\fB([a-z]+)[ \\\\]"));
        // As a regular expression the heading is a line break, a literal \fB, the command's word,
        // and then a space or a backslash. Both "\fBrender\fR" and "\fBproject info\fR" fit,
        // giving "render" and "project". The -1 stays if no heading names the command.
        qsizetype start = -1;
        for (auto it = kHeading.globalMatch(page.out); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            if (m.captured(1) == command) {
                start = m.capturedStart();
                break;
            }
        }
        ASSERT_GE(start, 0) << command.toStdString() << " has no entry in the manual page";
        qsizetype end = page.out.size();
        // The search starts one character on, past the line break that opens the command's own
        // heading, so that heading is not found again. The last command meets no further heading
        // and its entry runs to the end of the page.
        for (auto it = kHeading.globalMatch(page.out, start + 1); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            // A heading with the same command's name does not end the entry, so all actions of one
            // command are searched together. Nor does a bold word that is no command, such as a
            // heading of another kind.
            if (m.captured(1) != command && commands.contains(m.captured(1))) {
                end = m.capturedStart();
                break;
            }
        }
        const QString entry = page.out.mid(start, end - start);
        // The font marks on both sides make the match exact: a longer option that begins with the
        // same letters does not count as this one.
        for (const QString& o : options)
            EXPECT_TRUE(entry.contains(QStringLiteral("\\fB%1\\fR").arg(o)))
                << command.toStdString() << " " << o.toStdString() << " is not in its manual entry";

        // What bash offers after "kelvora-cli COMMAND -".
        const QString script = QStringLiteral(
                                   "source '%1'; COMP_WORDS=(kelvora-cli %2 -); COMP_CWORD=2; _kelvora_cli; "
                                   "printf '%s\\n' \"${COMPREPLY[@]}\"")
                                   .arg(completion, command);
        // The script plays the part of bash at the Tab key: it sets the words typed so far and the
        // index of the one being completed, calls the function, and prints the candidates one to a
        // line. Index 2 is the lone "-" after the command.
        const ProgramRun offered = RunProgram(QStringLiteral("bash"), {QStringLiteral("-c"), script});
        ASSERT_EQ(offered.exitCode, 0) << offered.err.toStdString();
        // With no candidates printf still prints one empty line; dropping empty parts keeps that
        // from counting as a word.
        const QStringList words = offered.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString& o : options)
            EXPECT_TRUE(words.contains(o)) << "bash does not offer " << command.toStdString() << " " << o.toStdString();
    }
    // Commands at the first word, and the values an option names.
    const ProgramRun first = RunProgram(
        QStringLiteral("bash"),
        {QStringLiteral("-c"),
         QStringLiteral(
             "source '%1'; COMP_WORDS=(kelvora-cli re); COMP_CWORD=1; _kelvora_cli; echo \"${COMPREPLY[*]}\"; "
             "COMP_WORDS=(kelvora-cli report a.XSY --format ''); COMP_CWORD=4; _kelvora_cli; echo \"${COMPREPLY[*]}\"")
             .arg(completion)});
    // At word 1, "re" fits both render and report. In the second call the words are kelvora-cli,
    // report, a.XSY, --format and an empty one, so index 4 asks for the values of --format, which
    // have to begin with 0 and 1. Only the start is compared, so more values may follow.
    EXPECT_TRUE(first.out.startsWith(QStringLiteral("render report\n0 1"))) << first.out.toStdString();
}

// fontconfig reads etc/fonts/conf.d; the link there leads to the aliases,
// which give 宋体 and 黑体 the faces the package depends on.
TEST_F(Installed, FontAliasesAreLinkedWhereFontconfigReadsThem)
{
    const QString name = QStringLiteral("30-kelvora-chinese-fonts.conf");
    const QString avail = Usr(QStringLiteral("share/fontconfig/conf.avail/") + name);
    // The link lies in etc beside usr, so Usr can't give its path. From etc/fonts/conf.d three
    // steps up lead to the root, which is why its text starts with ../../../usr.
    const QString link = root_->filePath(QStringLiteral("etc/fonts/conf.d/") + name);
    ASSERT_TRUE(QFileInfo(avail).isFile());
    EXPECT_EQ(LinkText(link), QStringLiteral("../../../usr/share/fontconfig/conf.avail/") + name);
    EXPECT_EQ(QFileInfo(link).canonicalFilePath(), QFileInfo(avail).canonicalFilePath());

    QTemporaryDir scratch;
    QFile conf(scratch.filePath(QStringLiteral("fonts.conf")));
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    // The scratch configuration reads the installed link first and then the system's own settings.
    // Including the link and not its target means that the lookup below goes the way fontconfig
    // would.
    conf.write(QStringLiteral("<?xml version=\"1.0\"?>\n<fontconfig><include>%1</include>"
                              "<include>/etc/fonts/fonts.conf</include></fontconfig>\n")
                   .arg(link)
                   .toUtf8());
    conf.close();
    QProcess fc;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // FONTCONFIG_FILE makes fc-match read the scratch configuration, so the aliases are tried
    // without installing anything on the machine. The fonts themselves still come from the system
    // and have to be installed for the expected faces to be found.
    env.insert(QStringLiteral("FONTCONFIG_FILE"), conf.fileName());
    fc.setProcessEnvironment(env);
    for (const auto& [family, face] : {std::pair<const char*, const char*>{"宋体", "AR PL UMing CN"},
                                       {"SimSun", "AR PL UMing CN"},
                                       {"NSimSun", "AR PL UMing CN"},
                                       {"黑体", "Noto Sans CJK SC"}}) {
        // The format prints just the first family name and no line break, so the output can be
        // compared whole. One QProcess serves all the names, which is why each run must finish
        // before the next start.
        fc.start(QStringLiteral("fc-match"),
                 {QStringLiteral("-f"), QStringLiteral("%{family[0]}"), QString::fromUtf8(family)});
        ASSERT_TRUE(fc.waitForFinished(30000));
        EXPECT_EQ(QString::fromUtf8(fc.readAllStandardOutput()), QString::fromUtf8(face)) << family;
    }
}

TEST_F(Installed, DesktopEntriesAndAppStreamDataPassTheirValidators)
{
    for (const char* entry : {"kelvora.desktop", "pivona.desktop"}) {
        const QString path = Usr(QStringLiteral("share/applications/") + QString::fromLatin1(entry));
        ASSERT_TRUE(QFileInfo::exists(path)) << entry;
        const ProgramRun r = RunProgram(QStringLiteral(DESKTOP_FILE_VALIDATE), {path});
        EXPECT_EQ(r.exitCode, 0) << entry << ": " << (r.out + r.err).toStdString();
        // The validator can print warnings or hints and still exit with 0, so silence is asked for
        // as well.
        EXPECT_TRUE((r.out + r.err).trimmed().isEmpty()) << entry << ": " << (r.out + r.err).toStdString();
    }
    // The whole tree: the metainfo file, and the desktop entries it names.
    const ProgramRun tree = RunProgram(QStringLiteral(APPSTREAMCLI),
                                       {QStringLiteral("validate-tree"), QStringLiteral("--no-net"), root_->path()});
    EXPECT_EQ(tree.exitCode, 0) << (tree.out + tree.err).toStdString();
    const ProgramRun file = RunProgram(QStringLiteral(APPSTREAMCLI),
                                       {QStringLiteral("validate"), QStringLiteral("--no-net"),
                                        Usr(QStringLiteral("share/metainfo/example.kelvora.Kelvora.metainfo.xml"))});
    EXPECT_EQ(file.exitCode, 0) << (file.out + file.err).toStdString();
}

TEST_F(Installed, FileTypesIconsAndManualPagesAreInPlace)
{
    const QString mime = Usr(QStringLiteral("share/mime/packages/kelvora.xml"));
    QFile f(mime);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray xml = f.readAll();
    EXPECT_TRUE(xml.contains("application/x-kelvora-xsy") && xml.contains("application/x-kelvora-dex"));

    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        for (const char* icon : {"apps/kelvora", "apps/pivona", "mimetypes/application-x-kelvora-xsy",
                                 "mimetypes/application-x-kelvora-dex"}) {
            const QString path =
                Usr(QStringLiteral("share/icons/hicolor/%1x%1/%2.png").arg(size).arg(QString::fromLatin1(icon)));
            // The reader takes the size from the image itself, so a picture scaled wrongly or put
            // in the wrong size folder is noticed. A missing or unreadable file gives an invalid
            // size and fails too. "%1x%1/%2.png" becomes, for example, 16x16/apps/kelvora.png.
            EXPECT_EQ(QImageReader(path).size(), QSize(size, size)) << path.toStdString();
        }
    }
    for (const char* svg : {"kelvora.svg", "pivona.svg"})
        EXPECT_TRUE(
            QFileInfo::exists(Usr(QStringLiteral("share/icons/hicolor/scalable/apps/") + QString::fromLatin1(svg))));
    // A missing file has size 0, and an empty page packed by gzip stays far below 200 bytes, so
    // this asks for a page with real text in it.
    for (const char* page : {"kelvora.1.gz", "kelvora-cli.1.gz", "pivona.1.gz"})
        EXPECT_GT(QFileInfo(Usr(QStringLiteral("share/man/man1/") + QString::fromLatin1(page))).size(), 200) << page;
    for (const char* doc : {"copyright", "changelog.gz"})
        EXPECT_TRUE(QFileInfo::exists(Usr(QStringLiteral("share/doc/kelvora/") + QString::fromLatin1(doc)))) << doc;
}

#ifndef KELVORA_SKIP_PACKAGE
// This test packs the build tree by itself and does not use the installation above. It needs
// cpack, dpkg-deb and readelf.
TEST(DebianPackage, NamesItsDependenciesAndHoldsTheSuiteStripped)
{
    QTemporaryDir out;
    const ProgramRun made =
        RunProgram(QStringLiteral(KELVORA_CPACK),
                   {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
                    QStringLiteral(KELVORA_BINARY_DIR "/CPackConfig.cmake"), QStringLiteral("-B"), out.path()},
                   240000);
    ASSERT_EQ(made.exitCode, 0) << (made.out + made.err).toStdString();
    const QString deb = out.filePath(QStringLiteral("kelvora_1.10_amd64.deb"));
    // The file name carries the version and the architecture. If another name came out, the
    // message lists what the folder holds instead.
    ASSERT_TRUE(QFileInfo::exists(deb)) << QDir(out.path()).entryList().join(QLatin1Char(' ')).toStdString();

    const ProgramRun info = RunProgram(QStringLiteral("dpkg-deb"), {QStringLiteral("--field"), deb});
    ASSERT_EQ(info.exitCode, 0) << info.err.toStdString();
    // The line break belongs to the search text, so the value must end there: "Version: 1.10.1"
    // would not pass.
    EXPECT_TRUE(info.out.contains(QStringLiteral("Package: kelvora\n")));
    EXPECT_TRUE(info.out.contains(QStringLiteral("Version: 1.10\n")));
    // Computed from the programs' libraries, plus the fonts and Qt's translations.
    for (const char* dep : {"libqt6widgets6", "libqt6svg6", "libusb-1.0-0", "libc6", "fonts-arphic-uming",
                            "fonts-noto-cjk", "fonts-liberation2", "qt6-translations-l10n"})
        EXPECT_TRUE(info.out.contains(QString::fromLatin1(dep))) << dep << " missing in\n" << info.out.toStdString();

    const ProgramRun contents = RunProgram(QStringLiteral("dpkg-deb"), {QStringLiteral("--contents"), deb});
    ASSERT_EQ(contents.exitCode, 0);
    // dpkg-deb lists a link as "path -> target", so one entry checks both where the link lies and
    // what it says.
    for (const char* entry :
         {"./usr/lib/kelvora/Pivona", "./usr/lib/kelvora/xiushi/Kelvora",
          "./usr/bin/kelvora -> ../lib/kelvora/xiushi/Kelvora", "./usr/bin/pivona -> ../lib/kelvora/Pivona",
          "./usr/share/applications/kelvora.desktop", "./usr/share/doc/kelvora/copyright",
          "./usr/lib/udev/rules.d/70-kelvora-instrument.rules", "./usr/share/bash-completion/completions/kelvora-cli",
          "./usr/share/fontconfig/conf.avail/30-kelvora-chinese-fonts.conf",
          "./etc/fonts/conf.d/30-kelvora-chinese-fonts.conf -> "
          "../../../usr/share/fontconfig/conf.avail/30-kelvora-chinese-fonts.conf"})
        EXPECT_TRUE(contents.out.contains(QString::fromLatin1(entry))) << entry;
    // Files installed by their absolute build path would show up in the listing under that folder.
    EXPECT_FALSE(contents.out.contains(QStringLiteral(KELVORA_BINARY_DIR)));

    // Stripped: no symbol table left in the programs.
    QTemporaryDir unpacked;
    // -x only unpacks the files, without installing the package, so the programs can be examined
    // in a scratch folder.
    ASSERT_EQ(RunProgram(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), deb, unpacked.path()}).exitCode, 0);
    for (const char* program :
         {"usr/lib/kelvora/Pivona", "usr/lib/kelvora/xiushi/Kelvora", "usr/lib/kelvora/xiushi/kelvora-cli"}) {
        const ProgramRun sections = RunProgram(QStringLiteral("readelf"),
                                               {QStringLiteral("-S"), unpacked.filePath(QString::fromLatin1(program))});
        // Asserted before the sections are searched: a failed readelf gives no output, and the two
        // checks for absent names would then pass on nothing.
        ASSERT_EQ(sections.exitCode, 0) << program;
        EXPECT_FALSE(sections.out.contains(QStringLiteral(".symtab"))) << program;
        EXPECT_FALSE(sections.out.contains(QStringLiteral(".debug_info"))) << program;
    }
}
#endif

}  // namespace
