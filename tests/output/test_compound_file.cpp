// The compound-file container read back by xlrd's own reader: streams on both sides of the mini
// stream's limit, several streams in one directory, and a file large enough to need the extra
// allocation-table list.
#include "core/Error.h"
#include "output/CompoundFile_p.h"
#include "support/TestSupport.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace brevant;
using namespace brevant::test;
using namespace brevant::output;

namespace {

QByteArray content(const CompoundStream& s)
{
    // The bytes depend only on the stream's name, size and position, so the expected hash can be
    // computed again after writing. i * 131 repeats every 256 bytes, which would make all 512-byte
    // sectors of a stream alike; adding i >> 9 shifts each sector by one, so byte 512 is byte 0
    // plus 1 and two neighbouring sectors written in the wrong order change the hash.
    QByteArray b(qsizetype(s.size), '\0');
    const uint seed = uint(qHash(s.name));
    for (qsizetype i = 0; i < b.size(); ++i)
        b[i] = char((i * 131 + seed + (i >> 9)) & 0xFF);
    return b;
}

// Every stream's bytes, handed over in pieces of an odd size that cross from one stream into the next.
QString writeStreams(const QString& path, const std::vector<CompoundStream>& streams)
{
    QByteArray all;
    for (const CompoundStream& s : streams)
        all += content(s);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return f.errorString();
    // The writer learns names and sizes here and later receives bare bytes, so the data has to
    // follow in the same order as this list.
    CompoundFileWriter w(f, streams);
    // In "manyNames" the piece at 5000 holds 200 + 64 + 65 bytes of three streams, nothing for the
    // empty "ccc", and the first 671 bytes of "Datos".
    for (qsizetype at = 0; at < all.size(); at += 1000)
        w.write(all.constData() + at, size_t(std::min<qsizetype>(1000, all.size() - at)));
    // Only after the last byte. The file itself is closed, and so flushed, when f goes out of
    // scope, before the caller reads it back.
    w.finish();
    return {};
}

QJsonObject readBack(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {sourcePath(QStringLiteral("tests/support/compuesto.py")), path});
    p.waitForFinished(60000);
    const QJsonDocument doc = QJsonDocument::fromJson(p.readAllStandardOutput());
    // Output that is not a JSON object counts as a failure too, as when Python could not start.
    // The key is then present even if its text is empty, so callers test for the key and not for
    // the text.
    if (p.exitCode() != 0 || !doc.isObject())
        return {{QStringLiteral("error"), QString::fromUtf8(p.readAllStandardError())}};
    return doc.object();
}

// Accepts the first `room` bytes, then fails as a full disk does.
class FullDevice : public QIODevice {
public:
    explicit FullDevice(qint64 room) : m_room(room) { open(QIODevice::WriteOnly); }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 n) override
    {
        // A write that does not fit is refused whole, with no partial count, and the room left
        // stays as it was.
        if (n > m_room) {
            setErrorString(QStringLiteral("No queda espacio en el dispositivo"));
            return -1;
        }
        m_room -= n;
        return n;
    }

private:
    qint64 m_room;
};

} // namespace

TEST(CompoundFile, EveryStreamReadsBackWhole)
{
    // 8,000,000 bytes are 15,625 sectors of 512. A table sector lists 128 of them, so 123 are
    // needed, and the header has places for 109.
    const quint64 big = 8'000'000; // past 109 allocation-table sectors
    // Streams under 4096 bytes go to the mini stream, hence the sizes on either side of it. Its
    // sectors are 64 bytes: "b" fills one exactly and "A" needs a second. The names differ in
    // length, case and first character because the directory is sorted by length first and then by
    // upper-cased text.
    struct Case {
        const char* name;
        std::vector<CompoundStream> streams;
    } cases[] = {
        {"empty", {}},
        {"emptyStream", {{QStringLiteral("Workbook"), 0}}},
        {"oneByte", {{QStringLiteral("Workbook"), 1}}},
        {"belowLimit", {{QStringLiteral("Workbook"), 4095}}},
        {"atLimit", {{QStringLiteral("Workbook"), 4096}}},
        {"aboveLimit", {{QStringLiteral("Workbook"), 4097}}},
        {"manyNames",
         {{QStringLiteral("Workbook"), 5000},
          {QStringLiteral("\x05SummaryInformation"), 200},
          {QStringLiteral("b"), 64},
          {QStringLiteral("A"), 65},
          {QStringLiteral("ccc"), 0},
          {QStringLiteral("Datos"), 4096},
          {QStringLiteral("Ñandú"), 3000},
          {QStringLiteral("zz"), 1}}},
        {"needsMoreTables", {{QStringLiteral("Workbook"), big}, {QStringLiteral("Pequeño"), 100}}},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QLatin1String(c.name));
        ASSERT_EQ(writeStreams(path, c.streams), QString());
        EXPECT_EQ(QFile(path).size() % 512, 0);
        const QJsonObject got = readBack(path);
        ASSERT_FALSE(got.contains(QStringLiteral("error"))) << got.value(QStringLiteral("error")).toString().toStdString();
        EXPECT_EQ(got.value(QStringLiteral("log")).toString(), QString());
        EXPECT_TRUE(got.value(QStringLiteral("order")).toBool());
        const QJsonObject streams = got.value(QStringLiteral("streams")).toObject();
        // The loop below looks up only the expected names; the count is what catches an extra
        // stream.
        EXPECT_EQ(streams.size(), qsizetype(c.streams.size()));
        for (const CompoundStream& s : c.streams) {
            SCOPED_TRACE(s.name.toStdString());
            const QJsonObject one = streams.value(s.name).toObject();
            EXPECT_EQ(one.value(QStringLiteral("size")).toDouble(), double(s.size));
            EXPECT_EQ(one.value(QStringLiteral("md5")).toString(),
                      QString::fromLatin1(QCryptographicHash::hash(content(s), QCryptographicHash::Md5).toHex()));
        }
    }
}

TEST(CompoundFile, AFailedWriteIsAnError)
{
    const std::vector<CompoundStream> streams{{QStringLiteral("Workbook"), 20000}};
    const QByteArray data = content(streams[0]);
    // The device fills up in the header, in the stream's data, and in the tables after it.
    for (qint64 room : {100, 10000, 21000}) {
        // The data takes 40 sectors, 20,480 bytes, and with the 512 of the header ends at 20,992.
        // A room of 21000 therefore gets past it and fails on the first table sector.
        SCOPED_TRACE(room);
        FullDevice dev(room);
        // Construction is inside the try as well, since the error may come from any of the three
        // calls.
        try {
            CompoundFileWriter w(dev, streams);
            w.write(data.constData(), size_t(data.size()));
            w.finish();
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.message(), QStringLiteral("No queda espacio en el dispositivo"));
        }
    }
}
