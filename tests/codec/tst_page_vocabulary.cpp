/*
 * Runs every name the picker pages offer, taken from page_vocabulary's tables, through the codec.
 * Each name must classify to its expected key code, modifier mask and key type, and must save as
 * one binding packet followed by the end packet. A last case ties the size and order of the page
 * tables to the codec's own tables, so the two lists cannot drift apart.
 */
#include "device/codec/binding_vocabulary.h"
#include "device/codec/procreate_shortcuts.h"
#include "device/codec/save_flow.h"
#include "tests/codec/page_vocabulary.h"
#include "tests/codec/recording_sink.h"

#include <QtTest>

using namespace knobcodec;

namespace {

// The array size is a template parameter, so each table is walked whole; rows are named by page
// and name, so a failure shows which entry broke.
template <std::size_t N>
void addRows(const char *page, const page_vocabulary::ExpectedName (&names)[N])
{
    for (const auto &expected : names)
        QTest::addRow("%s %s", page, expected.name)
            << QString::fromUtf8(expected.name) << int(expected.keyCode) << int(expected.mask)
            << int(expected.keyType);
}

} // namespace

class PageVocabularyTest : public QObject
{
    Q_OBJECT

private slots:
    void everyPageNameIsClassified_data();
    void everyPageNameIsClassified();
    // Reuses the classification rows; the test itself reads only the name column.
    void everyPageNameBuildsAPacket_data() { everyPageNameIsClassified_data(); }
    void everyPageNameBuildsAPacket();
    void pickerTablesMatchTheCodecTables();
};

void PageVocabularyTest::everyPageNameIsClassified_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("keyCode");
    QTest::addColumn<int>("mask");
    QTest::addColumn<int>("keyType");
    addRows("combination", page_vocabulary::kCombinationNames);
    addRows("multimedia", page_vocabulary::kMultimediaNames);
    addRows("mouse", page_vocabulary::kMouseNames);
    addRows("procreate", page_vocabulary::kProcreateNames);
}

void PageVocabularyTest::everyPageNameIsClassified()
{
    QFETCH(QString, name);
    QFETCH(int, keyCode);
    QFETCH(int, mask);
    QFETCH(int, keyType);
    const uint16_t code = combinationToKeyCode(name);
    QCOMPARE(int(code), keyCode);
    QCOMPARE(int(combinationToModifierMask(name)), mask);
    QCOMPARE(int(getKeyType(name, code)), keyType);
}

void PageVocabularyTest::everyPageNameBuildsAPacket()
{
    QFETCH(QString, name);
    SaveInput input;
    // bindings[0] is knob key 1, whose packets carry command 02.
    input.bindings[0].appendCombination(name);
    RecordingSink sink;
    QVERIFY(runSaveFlow(input, sink));
    const PacketList packets = sink.packets();
    QCOMPARE(packets.size(), std::size_t(2));
    QCOMPARE(int(packets[0][2]), 0x02);
    // At least one entry, so no page name saves as an empty binding packet.
    QVERIFY(packets[0][6] >= 1);
    QCOMPARE(bytesOf(packets[1]), bytesOf(endPacket()));
}

void PageVocabularyTest::pickerTablesMatchTheCodecTables()
{
    // The combination page has a fixed 53 names and no codec table to compare against.
    QCOMPARE(std::size(page_vocabulary::kCombinationNames), std::size_t(53));
    QCOMPARE(std::size(page_vocabulary::kMultimediaNames), std::size_t(multimediaKeys().size()));
    QCOMPARE(std::size(page_vocabulary::kMouseNames), std::size_t(mouseActions().size()));
    QSet<QString> procreate;
    for (const auto &expected : page_vocabulary::kProcreateNames)
        procreate.insert(QString::fromUtf8(expected.name));
    // Thirty distinct names, then the same order as procreateShortcuts, checked index by index.
    QCOMPARE(procreate.size(), 30);
    for (int i = 0; i < 30; ++i)
        QCOMPARE(QString::fromUtf8(page_vocabulary::kProcreateNames[i].name), procreateShortcuts()[i].name);
}

QTEST_APPLESS_MAIN(PageVocabularyTest)
#include "tst_page_vocabulary.moc"
