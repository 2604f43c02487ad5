/*
 * Checks the legacy panel's packet builders and text formatters without a device or a window.
 * Expected packets are written as a hex prefix, which packetOf pads with zeros to 65 bytes. Both
 * sides are compared through hexOf, so a mismatch prints readable bytes. The data rows pin the
 * custom-sequence encoding byte by byte: which form chooseCustomPacket picks for a list of strokes
 * and a delay, and where the count, modifier masks, codes and delay land. The remaining slots
 * cover the configuration query and its replies, the hex dump layout, and the names given to
 * modifier masks and key codes.
 */
#include "app/legacy_packets.h"
#include "device/codec/knob_protocol.h"
#include "tests/app/packet_hex.h"

#include <QTest>

#include <vector>

using legacypanel::CustomPacketForm;
using legacypanel::KeyStroke;
using Strokes = std::vector<KeyStroke>;

// QTest data columns and QFETCH can only hold types known to the meta-type system, so the stroke
// vector and the form enum are declared here.
Q_DECLARE_METATYPE(Strokes)
Q_DECLARE_METATYPE(CustomPacketForm)

namespace {

// Gives `count` strokes with an empty modifier mask and codes counting up from 0x04, so
// plainKeys(3) yields codes 0x04, 0x05 and 0x06. Each stroke is written as {mask, code}, which is
// also the order of each pair in the packets below.
Strokes plainKeys(int count)
{
    Strokes keys;
    for (int i = 0; i < count; ++i)
        keys.push_back({0, uint16_t(0x04 + i)});
    return keys;
}

} // namespace

class LegacyPacketsTest : public QObject
{
    Q_OBJECT

private slots:
    void customSequenceForms_data()
    {
        QTest::addColumn<int>("delay");
        QTest::addColumn<Strokes>("keys");
        QTest::addColumn<CustomPacketForm>("form");
        QTest::addColumn<QByteArray>("packet");

        // In the keys form, byte 4 is 01, bytes 5 and 6 hold the delay, byte 10 the count, and
        // from byte 11 on there is one mask and code pair per key. Thirty keys are cut to 27,
        // because the 11 header bytes plus 27 two-byte pairs fill the 65 bytes exactly. The pairs
        // here run from 00 04 to 00 1e.
        QByteArray first27 = "03 fd 11 01 01 00 00 00 00 00 1b";
        for (int i = 0; i < 27; ++i)
            first27 += " 00 " + QByteArray::number(0x04 + i, 16).rightJustified(2, '0');
        QTest::newRow("30 plain keys: count 27, the first 27 pairs")
            << 0 << plainKeys(30) << CustomPacketForm::Keys << first27;
        // A lone modifier with an empty mask sends count 0 and puts 1 << (code - 0xE0) in byte 11.
        // So 0xE0 gives 0x01 here, and 0xE7 gives 0x80 in the next row.
        QTest::newRow("a lone Ctrl: the modifier's bit, no pairs")
            << 0 << Strokes{{0, 0xE0}} << CustomPacketForm::LoneModifier
            << QByteArray("03 fd 11 01 01 00 00 00 00 00 00 01");
        QTest::newRow("a lone Right Win")
            << 0 << Strokes{{0, 0xE7}} << CustomPacketForm::LoneModifier
            << QByteArray("03 fd 11 01 01 00 00 00 00 00 00 80");
        // Once the stroke carries a mask, the same modifier code goes as an ordinary pair (02 e0)
        // with count 1.
        QTest::newRow("Ctrl with Shift held is a key pair")
            << 0 << Strokes{{0x02, 0xE0}} << CustomPacketForm::Keys
            << QByteArray("03 fd 11 01 01 00 00 00 00 00 01 02 e0");
        // In the mouse form byte 4 is 03 and the count is 1. In these rows the code's low byte F1
        // or FF puts 01 or ff in byte 15. The low nibble of the code's high byte (4 in 0x14F1)
        // goes to byte 11, and another low byte, such as 02, goes to byte 12. The stroke's own
        // mask never appears.
        QTest::newRow("鼠标滚轮-: wheel down in byte 15")
            << 0 << Strokes{{0, 0x10FF}} << CustomPacketForm::Mouse
            << QByteArray("03 fd 11 01 03 00 00 00 00 00 01 00 00 00 00 ff");
        QTest::newRow("Alt+鼠标向上: Alt nibble, wheel up")
            << 0 << Strokes{{0, 0x14F1}} << CustomPacketForm::Mouse
            << QByteArray("03 fd 11 01 03 00 00 00 00 00 01 04 00 00 00 01");
        QTest::newRow("鼠标右键 with Ctrl checked: the mask does not travel")
            << 0 << Strokes{{0x01, 0x1002}} << CustomPacketForm::Mouse
            << QByteArray("03 fd 11 01 03 00 00 00 00 00 01 00 02");
        // In the consumer form byte 4 is 02 and byte 10 is 02, and the code follows in
        // little-endian order, so 0x0223 becomes 23 02. When other strokes are present, only the
        // first stroke's code is written, and a mouse code ahead of a key is sent this way too.
        QTest::newRow("a consumer key, little-endian")
            << 0 << Strokes{{0, 0x0223}} << CustomPacketForm::Consumer
            << QByteArray("03 fd 11 01 02 00 00 00 00 00 02 23 02");
        QTest::newRow("a consumer key among others: only the first stroke")
            << 0 << Strokes{{0, 0x04}, {0, 0x00E9}, {0, 0x05}} << CustomPacketForm::Consumer
            << QByteArray("03 fd 11 01 02 00 00 00 00 00 02 04 00");
        QTest::newRow("a mouse code among others goes as consumer")
            << 0 << Strokes{{0, 0x1001}, {0, 0x04}} << CustomPacketForm::Consumer
            << QByteArray("03 fd 11 01 02 00 00 00 00 00 02 01 10");
        // A non-zero delay turns byte 4 into 05 and is written little-endian in bytes 5 and 6: 300
        // is 0x012C, giving 2c 01, and 65535 gives ff ff.
        QTest::newRow("a delay of 300 in bytes 5 and 6")
            << 300 << Strokes{{0x01, 0x0B}, {0, 0xE1}} << CustomPacketForm::Keys
            << QByteArray("03 fd 11 01 05 2c 01 00 00 00 02 01 0b 00 e1");
        QTest::newRow("a delay of 65535")
            << 65535 << Strokes{{0x0F, 0x28}} << CustomPacketForm::Keys
            << QByteArray("03 fd 11 01 05 ff ff 00 00 00 01 0f 28");
    }

    void customSequenceForms()
    {
        QFETCH(int, delay);
        QFETCH(Strokes, keys);
        QFETCH(CustomPacketForm, form);
        QFETCH(QByteArray, packet);

        // The delay column is an int cast to uint16_t, so rows must stay within 0 to 65535 to mean
        // what they show.
        const legacypanel::CustomPacket chosen = legacypanel::chooseCustomPacket(uint16_t(delay), keys);
        QCOMPARE(chosen.form, form);
        QCOMPARE(hexOf(chosen.packet), hexOf(packetOf(packet)));
    }

    void keysFormOfTheQuickTest()
    {
        // The quick test's H without delay, and the release that follows it.
        QCOMPARE(hexOf(legacypanel::buildMacroPacket(0, {{0, 0x0B}})),
                 hexOf(packetOf("03 fd 11 01 01 00 00 00 00 00 01 00 0b")));
        // An empty stroke list still yields the 65-byte keys header, with count 0 and nothing
        // after it.
        QCOMPARE(legacypanel::buildMacroPacket(0, {}), packetOf("03 fd 11 01 01 00 00 00 00 00 00"));
        // The panel's release is byte for byte the codec's end packet: 03 fd fe ff followed by
        // zeros.
        QCOMPARE(legacypanel::releasePacket(), knobcodec::endPacket());
        QCOMPARE(hexOf(legacypanel::releasePacket()), hexOf(packetOf("03 fd fe ff")));
    }

    void standardSequences_data()
    {
        QTest::addColumn<Strokes>("keys");
        QTest::addColumn<bool>("standard");
        // Codes up to 0x7E count as standard, and so does the modifier 0xE7 with a mask. A
        // consumer code such as 0xCD, or any mouse code, makes the whole sequence non-standard.
        QTest::newRow("letters and a modifier") << Strokes{{0, 0x04}, {0x01, 0xE7}} << true;
        QTest::newRow("0x7E is the last standard code") << Strokes{{0, 0x7E}} << true;
        QTest::newRow("0x7F is not") << Strokes{{0, 0x7F}} << false;
        QTest::newRow("a consumer key") << Strokes{{0, 0x04}, {0, 0xCD}} << false;
        QTest::newRow("a mouse code") << Strokes{{0, 0x1001}} << false;
    }

    void standardSequences()
    {
        QFETCH(Strokes, keys);
        QFETCH(bool, standard);
        QCOMPARE(legacypanel::isStandardKeySequence(keys), standard);
    }

    void configQueries()
    {
        // Query indices 1 to 3 go into byte 4 of an otherwise fixed header. The expected text
        // prefixes "0" to the number, which only fits single-digit indices.
        for (uint8_t index = 1; index <= 3; ++index) {
            const DevicePacket query = legacypanel::configQueryPacket(index);
            QCOMPARE(query.size(), size_t(65));
            QCOMPARE(hexOf(query), hexOf(packetOf("03 fa 19 00 0" + QByteArray::number(index) + " 06")));
        }
    }

    void configReplies_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("line");
        // Byte 2 picks the kind of reply. Types 02 to 06 are the five knob keys, numbered type
        // minus one and named by position. Byte 9 is the key value, shown with keyToString's name.
        // Types 10 to 13 are multimedia entries, with the raw value only.
        QTest::newRow("knob key at the top left")
            << QByteArray("03 fa 02 00 00 00 00 00 00 0b") << QString("按键 左上 (1): 键值 = 0x0b (H)");
        QTest::newRow("knob key in the middle")
            << QByteArray("03 fa 03 00 00 00 00 00 00 e9") << QString("按键 中间 (2): 键值 = 0xe9 (音量+)");
        QTest::newRow("knob key at the bottom right")
            << QByteArray("03 fa 06 00 00 00 00 00 00 46") << QString("按键 右下 (5): 键值 = 0x46 (Key(0x46))");
        QTest::newRow("multimedia 0x10")
            << QByteArray("03 fa 10 00 00 00 00 00 00 e9") << QString("多媒体键配置 (序号 0x10): 键值 = 0xe9");
        QTest::newRow("multimedia 0x13")
            << QByteArray("03 fa 13 00 00 00 00 00 00 05") << QString("多媒体键配置 (序号 0x13): 键值 = 0x05");
        // Types just outside both ranges, replies shorter than ten bytes, and replies whose first
        // two bytes are not 03 fa all give no line.
        QTest::newRow("type 1 is skipped") << QByteArray("03 fa 01 00 00 00 00 00 00 0b") << QString();
        QTest::newRow("type 7 is skipped") << QByteArray("03 fa 07 00 00 00 00 00 00 0b") << QString();
        QTest::newRow("type 0x14 is skipped") << QByteArray("03 fa 14 00 00 00 00 00 00 0b") << QString();
        QTest::newRow("nine bytes are too short") << QByteArray("03 fa 02 00 00 00 00 00 00") << QString();
        QTest::newRow("an empty reply") << QByteArray() << QString();
        QTest::newRow("a key binding packet") << QByteArray("03 fd 02 01 01 00 01 00 00 0b") << QString();
        QTest::newRow("another report ID") << QByteArray("02 fa 02 00 00 00 00 00 00 0b") << QString();
    }

    void configReplies()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, line);
        const QByteArray bytes = QByteArray::fromHex(reply);
        // The reply is built from the raw bytes without packetOf's padding, so the short and empty
        // rows really reach the function at those lengths.
        const std::optional<QString> described = legacypanel::describeConfigReply(DevicePacket(bytes.begin(), bytes.end()));
        QCOMPARE(described.value_or(QString()), line);
        // Checking has_value separately keeps a described-but-empty string from passing as
        // "skipped".
        QCOMPARE(described.has_value(), !line.isEmpty());
    }

    void packetHexForm()
    {
        QCOMPARE(legacypanel::packetToHex({}), QString());
        // Each byte becomes two lower-case digits and a space, the last one included. A newline
        // follows every sixteenth byte, so the seventeenth byte starts a new line.
        QCOMPARE(legacypanel::packetToHex({0xAB, 0x0C}), QString("ab 0c "));
        DevicePacket seventeen;
        for (uint8_t i = 0; i < 17; ++i)
            seventeen.push_back(i);
        QCOMPARE(legacypanel::packetToHex(seventeen),
                 QString("00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f \n10 "));
        // The 65-byte release gets newlines after bytes 16, 32, 48 and 64. That is 4 newlines and
        // 65 * 3 + 4 = 199 characters, with the last byte alone on a fifth line.
        const QString release = legacypanel::packetToHex(legacypanel::releasePacket());
        QVERIFY(release.startsWith("03 fd fe ff 00 "));
        QCOMPARE(release.count('\n'), 4);
        QCOMPARE(release.size(), 65 * 3 + 4);
        QVERIFY(release.endsWith("\n00 "));
    }

    void modifierTexts_data()
    {
        QTest::addColumn<int>("mask");
        QTest::addColumn<QString>("text");
        // Bits 0x01, 0x02, 0x04 and 0x08 name Ctrl, Shift, Alt and Win, always in that order and
        // each followed by "+". Of 0xF8 only bit 0x08 is named.
        QTest::newRow("none") << 0x00 << QString();
        QTest::newRow("Ctrl") << 0x01 << QString("Ctrl+");
        QTest::newRow("Shift and Alt") << 0x06 << QString("Shift+Alt+");
        QTest::newRow("all four in order") << 0x0F << QString("Ctrl+Shift+Alt+Win+");
        QTest::newRow("bits above Win are not named") << 0xF8 << QString("Win+");
    }

    void modifierTexts()
    {
        QFETCH(int, mask);
        QFETCH(QString, text);
        QCOMPARE(legacypanel::modToString(uint8_t(mask)), text);
    }

    void keyTexts_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        // Codes without a name fall back to "Key(0x..)" in lower-case hex, padded to at least two
        // digits. Mouse codes fall back in the same way.
        QTest::newRow("print screen falls back") << 0x46 << QString("Key(0x46)");
        QTest::newRow("left mouse button falls back") << 0x1001 << QString("Key(0x1001)");
        QTest::newRow("zero falls back with two digits") << 0x00 << QString("Key(0x00)");
        QTest::newRow("0x32 is not named") << 0x32 << QString("Key(0x32)");
        // Code 0xE2 is named as the left Alt key, even though the panel's mute button carries that
        // code.
        QTest::newRow("mute's code is the left Alt key") << 0xE2 << QString("Left Alt");
        QTest::newRow("right Win") << 0xE7 << QString("Right Win");
        QTest::newRow("A") << 0x04 << QString("A");
        QTest::newRow("H") << 0x0B << QString("H");
        QTest::newRow("Z") << 0x1D << QString("Z");
        QTest::newRow("1") << 0x1E << QString("1");
        QTest::newRow("9") << 0x26 << QString("9");
        QTest::newRow("0") << 0x27 << QString("0");
        QTest::newRow("enter") << 0x28 << QString("回车");
        QTest::newRow("escape") << 0x29 << QString("ESC");
        QTest::newRow("backspace") << 0x2A << QString("退格");
        QTest::newRow("space") << 0x2C << QString("空格");
        QTest::newRow("backslash") << 0x31 << QString("\\");
        QTest::newRow("grave accent") << 0x35 << QString("`");
        QTest::newRow("slash") << 0x38 << QString("/");
        QTest::newRow("caps") << 0x39 << QString("Caps");
        QTest::newRow("F1") << 0x3A << QString("F1");
        QTest::newRow("F12") << 0x45 << QString("F12");
        QTest::newRow("page down") << 0x4E << QString("PgDn");
        QTest::newRow("right arrow") << 0x4F << QString("→");
        QTest::newRow("up arrow") << 0x52 << QString("↑");
        QTest::newRow("next track") << 0xB5 << QString("下一曲");
        QTest::newRow("play/pause") << 0xCD << QString("播放/暂停");
        QTest::newRow("volume down") << 0xEA << QString("音量-");
        QTest::newRow("mail") << 0x18A << QString("邮件");
        QTest::newRow("browser favourites") << 0x22A << QString("浏览器收藏");
        QTest::newRow("wheel up falls back") << 0x10F1 << QString("Key(0x10f1)");
    }

    void keyTexts()
    {
        QFETCH(int, code);
        QFETCH(QString, text);
        // The int column is cast to uint16_t, the width keyToString takes.
        QCOMPARE(legacypanel::keyToString(uint16_t(code)), text);
    }
};

// The functions under test need no widgets, so a GUI-less main is enough.
QTEST_GUILESS_MAIN(LegacyPacketsTest)
#include "tst_legacy_packets.moc"
