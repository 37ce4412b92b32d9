#include "base/textcodec.h"

#include <QTest>

#include <iconv.h>
#include <cerrno>

namespace {

// The reference: iconv's GB18030 converter, one call over the whole text.
// It refuses the two dozen private-use characters that GB18030 moved to
// standard characters; each of those is written as "?".
QByteArray iconvGb18030(const QString &text)
{
    iconv_t cd = iconv_open("GB18030", "UTF-16LE");
    if (cd == reinterpret_cast<iconv_t>(-1))
        qFatal("iconv has no GB18030");
    QByteArray in(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    QByteArray out(text.size() * 4 + 16, '\0');
    char *inPtr = in.data();
    char *outPtr = out.data();
    size_t inLeft = size_t(in.size());
    size_t outLeft = size_t(out.size());
    while (inLeft > 0) {
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == size_t(-1)) {
            if (errno != EILSEQ)
                qFatal("iconv failed on the reference text");
            *outPtr++ = '?';
            --outLeft;
            inPtr += 2;
            inLeft -= 2;
        }
    }
    iconv_close(cd);
    out.resize(out.size() - qsizetype(outLeft));
    return out;
}

// Every character of the Basic Multilingual Plane but the surrogates.
QString wholePlane()
{
    QString text;
    for (uint c = 0; c < 0x10000; ++c) {
        if (c < 0xD800 || c >= 0xE000)
            text.append(QChar(char16_t(c)));
    }
    return text;
}

} // namespace

class TestTextCodec : public QObject {
    Q_OBJECT
private slots:
    void gbkKeepsItsBytes()
    {
        QCOMPARE(textcodec::encode(QStringLiteral("王a合计"), textcodec::Encoding::Gbk),
                 QByteArray("\xCD\xF5" "a" "\xBA\xCF\xBC\xC6"));
    }

    void everyCharacterAsIconvWritesIt()
    {
        const QString plane = wholePlane();
        const QByteArray encoded = textcodec::encode(plane, textcodec::Encoding::Gbk);
        QCOMPARE(encoded, iconvGb18030(plane));
        // All but the private-use characters iconv refuses come back.
        QCOMPARE(encoded.count('?'), 24 + 1);
        QString back = textcodec::decode(encoded, textcodec::Encoding::Gbk);
        QCOMPARE(back.size(), plane.size());
        for (qsizetype i = 0; i < plane.size(); ++i) {
            if (back[i] != plane[i])
                QCOMPARE(back[i], QLatin1Char('?'));
        }
    }

    void charactersBeyondThePlane_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("first") << QString::fromUcs4(U"\U00010000");
        QTest::newRow("rare name character") << QString::fromUcs4(U"𠮷野家");
        QTest::newRow("emoji between text") << QString::fromUcs4(U"a😀b");
        QTest::newRow("last") << QString::fromUcs4(U"\U0010FFFF");
    }
    void charactersBeyondThePlane()
    {
        QFETCH(QString, text);
        const QByteArray encoded = textcodec::encode(text, textcodec::Encoding::Gbk);
        QCOMPARE(encoded, iconvGb18030(text));
        QVERIFY(!encoded.contains('?'));
        QCOMPARE(textcodec::decode(encoded, textcodec::Encoding::Gbk), text);
    }

    void utf8ConvertedAsItsText_data()
    {
        QTest::addColumn<QByteArray>("utf8");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("ascii and a zero") << QByteArray("a;\"b\"\t\r\n", 8) + QByteArray(1, '\0') + "z";
        QTest::newRow("chinese") << QStringLiteral("王芳 合计金额 旧卡充值").toUtf8();
        QTest::newRow("two-byte sequences") << QStringLiteral("é ß Ω ѐ ÿ \u0080 \u07FF").toUtf8();
        QTest::newRow("three-byte beyond GBK") << QStringLiteral("€ \u20AC \uFFFD \uE000 \uFFFF").toUtf8();
        QTest::newRow("beyond the plane") << QString::fromUcs4(U"𠀀𡃁𠮷 \U00010000\U0010FFFF").toUtf8();
        QTest::newRow("a lone lead byte") << QByteArray("ab\xE4cd");
        QTest::newRow("a cut sequence at the end") << QByteArray("ab\xE7\x8E");
        QTest::newRow("an overlong form") << QByteArray("a\xC0\x80b\xE0\x80\xAFc");
        QTest::newRow("a surrogate") << QByteArray("a\xED\xA0\x80b");
        QTest::newRow("beyond U+10FFFF") << QByteArray("a\xF4\x90\x80\x80b");
        QTest::newRow("a stray continuation") << QByteArray("\x80\xBF王");
    }
    void utf8ConvertedAsItsText()
    {
        // An export converts the database's UTF-8 straight to GB18030: the
        // bytes must be those of the text the cell writer encodes, bad
        // sequences included.
        QFETCH(QByteArray, utf8);
        QByteArray out("kept");
        textcodec::appendGb18030(out, utf8);
        QCOMPARE(out, QByteArray("kept") + textcodec::encode(QString::fromUtf8(utf8), textcodec::Encoding::Gbk));
    }

    void wholePlaneFromUtf8()
    {
        const QString plane = wholePlane();
        QByteArray out;
        textcodec::appendGb18030(out, plane.toUtf8());
        QCOMPARE(out, textcodec::encode(plane, textcodec::Encoding::Gbk));
    }
};

QTEST_GUILESS_MAIN(TestTextCodec)
#include "tst_textcodec.moc"
