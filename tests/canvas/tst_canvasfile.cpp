/*
 * Feeds JSON text to CanvasFile::decode, writes the result back with encode, and checks the bytes,
 * or checks that the input is refused. Table-driven tests come in pairs: a _data method fills
 * rows, and Qt Test runs the method of the same name once per row, so column names and types must
 * agree between the two. The two helpers supply a valid document and item, which lets a row state
 * only what varies. Other tests build a CanvasDoc in memory, partly to reach numbers that no JSON
 * text can hold. Comparing decoded documents relies on item equality, which the last test pins
 * down.
 */
#include "canvas/CanvasFile.h"
#include "core/DocumentId.h"

#include <QTest>

#include <limits>

// The canvas file format: what the strict reader accepts, and that the writer
// puts it back byte for byte in the fixed key order.
class TestCanvasFile : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void itemFields_data();
    void itemFields();
    void documentFields_data();
    void documentFields();
    void writesCompactInFieldOrder();
    void lowerCaseIdentifiersComeBackUpperCase();
    void refusesNumbersJsonCannotCarry_data();
    void refusesNumbersJsonCannotCarry();
    void legacyListDecodesWholeOrNothing();
    void itemEquality();
};

namespace {

// Both identifiers are in upper case because that is how the writer gives them, and the byte
// comparisons need the input to match its output.
const QByteArray kDocId = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
const QByteArray kItemId = "0E984725-C51C-4BF4-9960-E1C80E27ABA0";

// The object is left open: callers append optional fields, each with its leading comma, and then
// the closing brace. Keys and numbers already have the writer's order and form, so the same text
// serves as input and as expected output.
QByteArray requiredItem()
{
    return "{\"id\":\"" + kItemId + "\",\"kind\":\"text\",\"x\":1,\"y\":2.5,\"w\":-100,\"h\":0,\"color\":3";
}

// The items text goes in unchecked between the brackets, so it may be one item, several parted by
// commas, or something deliberately malformed. There is no background key.
QByteArray docAround(const QByteArray& items)
{
    return "{\"id\":\"" + kDocId + "\",\"name\":\"Poster\",\"width\":1080,\"height\":1350,\"items\":[" + items + "]}";
}

} // namespace

void TestCanvasFile::itemFields_data()
{
    // The item's optional part as read, and as written back ("-" when the
    // whole document is unreadable).
    QTest::addColumn<QByteArray>("fields");
    QTest::addColumn<QByteArray>("written");

    QTest::newRow("only the required keys") << QByteArray() << QByteArray();
    QTest::newRow("text") << QByteArray(",\"text\":\"Hi \\\"you\\\"\\n\"") << QByteArray(",\"text\":\"Hi \\\"you\\\"\\n\"");
    // Null counts as a missing key and disappears on writing, whereas a value of the wrong type,
    // as in the next row, makes the whole document unreadable.
    QTest::newRow("text null is absent") << QByteArray(",\"text\":null") << QByteArray();
    QTest::newRow("text of the wrong type") << QByteArray(",\"text\":3") << QByteArray("-");
    // The doubled backslash leaves the escape for the JSON reader to interpret. D800 is the first
    // half of a surrogate pair, and without its second half it stands for no character.
    QTest::newRow("text with a lone surrogate") << QByteArray(",\"text\":\"\\ud800\"") << QByteArray("-");
    QTest::newRow("emoji text") << QByteArray(",\"text\":\"\xF0\x9F\x8E\x89\"") << QByteArray(",\"text\":\"\xF0\x9F\x8E\x89\"");
    QTest::newRow("points") << QByteArray(",\"points\":[[1,2],[3.5,-4]]") << QByteArray(",\"points\":[[1,2],[3.5,-4]]");
    // An empty list is not the same as a missing one: it has to come back as [], not vanish.
    QTest::newRow("empty points") << QByteArray(",\"points\":[]") << QByteArray(",\"points\":[]");
    QTest::newRow("points keep extra numbers") << QByteArray(",\"points\":[[1,2,3,4]]") << QByteArray(",\"points\":[[1,2,3,4]]");
    QTest::newRow("a point of one number") << QByteArray(",\"points\":[[1]]") << QByteArray("-");
    QTest::newRow("a point holding text") << QByteArray(",\"points\":[[1,\"2\"]]") << QByteArray("-");
    QTest::newRow("points of the wrong type") << QByteArray(",\"points\":{}") << QByteArray("-");
    QTest::newRow("points null") << QByteArray(",\"points\":null") << QByteArray();
    QTest::newRow("image") << QByteArray(",\"image\":\"A.png\"") << QByteArray(",\"image\":\"A.png\"");
    QTest::newRow("image of the wrong type") << QByteArray(",\"image\":[]") << QByteArray("-");
    QTest::newRow("unknown font kept as written") << QByteArray(",\"font\":\"gothic\"") << QByteArray(",\"font\":\"gothic\"");
    QTest::newRow("font of the wrong type") << QByteArray(",\"font\":true") << QByteArray("-");
    QTest::newRow("bold false") << QByteArray(",\"bold\":false") << QByteArray(",\"bold\":false");
    QTest::newRow("bold null is absent") << QByteArray(",\"bold\":null") << QByteArray();
    QTest::newRow("bold as a number") << QByteArray(",\"bold\":1") << QByteArray("-");
    QTest::newRow("italic") << QByteArray(",\"italic\":true") << QByteArray(",\"italic\":true");
    QTest::newRow("italic as text") << QByteArray(",\"italic\":\"true\"") << QByteArray("-");
    QTest::newRow("align") << QByteArray(",\"align\":\"center\"") << QByteArray(",\"align\":\"center\"");
    QTest::newRow("outline out of range kept") << QByteArray(",\"outline\":25") << QByteArray(",\"outline\":25");
    // The outline is a whole number, however it is spelled: 7.0 is read as 7 and written without
    // its fraction, while 2.5 is refused.
    QTest::newRow("outline as a whole real") << QByteArray(",\"outline\":7.0") << QByteArray(",\"outline\":7");
    QTest::newRow("outline as a fraction") << QByteArray(",\"outline\":2.5") << QByteArray("-");
    // 1e300 has no fraction, so a test for wholeness alone would let it through. It needs a range
    // check too, since converting a double that doesn't fit to an integer is undefined in C++.
    QTest::newRow("outline beyond 64 bits") << QByteArray(",\"outline\":1e300") << QByteArray("-");
    QTest::newRow("outlineWidth") << QByteArray(",\"outlineWidth\":\"thick\"") << QByteArray(",\"outlineWidth\":\"thick\"");
    QTest::newRow("rounded") << QByteArray(",\"rounded\":true") << QByteArray(",\"rounded\":true");
    QTest::newRow("thickness") << QByteArray(",\"thickness\":\"thin\"") << QByteArray(",\"thickness\":\"thin\"");
    QTest::newRow("thickness of the wrong type") << QByteArray(",\"thickness\":2") << QByteArray("-");
    QTest::newRow("dashed") << QByteArray(",\"dashed\":false") << QByteArray(",\"dashed\":false");
    QTest::newRow("keepRatio") << QByteArray(",\"keepRatio\":false") << QByteArray(",\"keepRatio\":false");
    QTest::newRow("rotation") << QByteArray(",\"rotation\":12.25") << QByteArray(",\"rotation\":12.25");
    QTest::newRow("rotation as text") << QByteArray(",\"rotation\":\"12\"") << QByteArray("-");
    // 1e999 is valid JSON grammar but lies beyond the largest double, about 1.8e308.
    QTest::newRow("rotation out of range") << QByteArray(",\"rotation\":1e999") << QByteArray("-");
    QTest::newRow("unknown key dropped") << QByteArray(",\"zorder\":4") << QByteArray();
    // The input lists the keys in exactly the reverse of the written order, so a writer that
    // merely kept the order it read would fail. The false and 0 values show that such values are
    // written rather than taken for absent.
    QTest::newRow("every field, written in field order")
        << QByteArray(",\"rotation\":90,\"keepRatio\":true,\"dashed\":true,\"thickness\":\"thick\",\"rounded\":false,"
                      "\"outlineWidth\":\"thin\",\"outline\":0,\"align\":\"right\",\"italic\":false,\"bold\":true,"
                      "\"font\":\"serif\",\"image\":\"B.png\",\"points\":[[0,0]],\"text\":\"t\"")
        << QByteArray(",\"text\":\"t\",\"points\":[[0,0]],\"image\":\"B.png\",\"font\":\"serif\",\"bold\":true,"
                      "\"italic\":false,\"align\":\"right\",\"outline\":0,\"outlineWidth\":\"thin\",\"rounded\":false,"
                      "\"thickness\":\"thick\",\"dashed\":true,\"keepRatio\":true,\"rotation\":90");
}

void TestCanvasFile::itemFields()
{
    QFETCH(QByteArray, fields);
    QFETCH(QByteArray, written);
    const std::optional<CanvasDoc> doc = CanvasFile::decode(docAround(requiredItem() + fields + "}"));
    if (written == "-") {
        QVERIFY(!doc);
        return;
    }
    QVERIFY(doc);
    const std::optional<QByteArray> bytes = CanvasFile::encode(*doc);
    QVERIFY(bytes);
    QCOMPARE(*bytes, docAround(requiredItem() + written + "}"));
    // Reading the output again must give an equal document, which also covers what the bytes alone
    // don't show about the decoded values.
    QCOMPARE(CanvasFile::decode(*bytes), doc);
}

// These rows hold whole documents and say only whether they can be read. Their key order may
// differ from the writer's, so documentFields checks the round trip by value instead of by bytes.
void TestCanvasFile::documentFields_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("readable");

    const QByteArray item = requiredItem() + "}";
    QTest::newRow("no background") << docAround(item) << true;
    // Besides the null, this row shows that an empty name and an empty item list are accepted.
    QTest::newRow("background null")
        << ("{\"id\":\"" + kDocId + "\",\"name\":\"\",\"width\":1,\"height\":1,\"background\":null,\"items\":[]}") << true;
    QTest::newRow("background as a fraction")
        << ("{\"id\":\"" + kDocId + "\",\"name\":\"\",\"width\":1,\"height\":1,\"background\":1.5,\"items\":[]}") << false;
    QTest::newRow("keys in any order")
        << ("{\"items\":[" + item + "],\"height\":2,\"background\":4,\"width\":3,\"name\":\"n\",\"id\":\"" + kDocId + "\"}")
        << true;
    QTest::newRow("items missing") << ("{\"id\":\"" + kDocId + "\",\"name\":\"\",\"width\":1,\"height\":1}") << false;
    QTest::newRow("items null") << ("{\"id\":\"" + kDocId + "\",\"name\":\"\",\"width\":1,\"height\":1,\"items\":null}")
                                << false;
    // A good item follows the bad one: the reader must refuse the document, not skip the item and
    // keep the rest.
    QTest::newRow("first item lacks color")
        << docAround("{\"id\":\"" + kItemId + "\",\"kind\":\"rect\",\"x\":1,\"y\":2,\"w\":3,\"h\":4}," + item) << false;
    QTest::newRow("an item that is not an object") << docAround("[]") << false;
    QTest::newRow("width as text") << ("{\"id\":\"" + kDocId + "\",\"name\":\"\",\"width\":\"1\",\"height\":1,\"items\":[]}")
                                   << false;
    QTest::newRow("name missing") << ("{\"id\":\"" + kDocId + "\",\"width\":1,\"height\":1,\"items\":[]}") << false;
    // QUuid::fromString accepts braces, so a successful parse by it is not enough to accept an
    // identifier.
    QTest::newRow("id in braces")
        << ("{\"id\":\"{" + kDocId + "}\",\"name\":\"\",\"width\":1,\"height\":1,\"items\":[]}") << false;
    QTest::newRow("id with trailing text")
        << ("{\"id\":\"" + kDocId + "x\",\"name\":\"\",\"width\":1,\"height\":1,\"items\":[]}") << false;
    // The kind is kept as free text, so an unfamiliar one doesn't make the document unreadable.
    QTest::newRow("kind outside the list")
        << docAround("{\"id\":\"" + kItemId + "\",\"kind\":\"hexagon\",\"x\":1,\"y\":2,\"w\":3,\"h\":4,\"color\":0}")
        << true;
    QTest::newRow("an array at the top") << QByteArray("[]") << false;
    QTest::newRow("not JSON") << QByteArray("{\"id\":") << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestCanvasFile::documentFields()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, readable);
    const std::optional<CanvasDoc> doc = CanvasFile::decode(json);
    QCOMPARE(bool(doc), readable);
    if (doc) {
        const std::optional<QByteArray> bytes = CanvasFile::encode(*doc);
        QVERIFY(bytes);
        QCOMPARE(CanvasFile::decode(*bytes), doc);
        QCOMPARE(bytes->contains("\"background\""), doc->background.has_value());
        // This searches the whole output, strings included, so no readable row may have the word
        // in a name or a text.
        QVERIFY(!bytes->contains("null"));
    }
}

void TestCanvasFile::writesCompactInFieldOrder()
{
    CanvasDoc doc;
    doc.id = QUuid::fromString(QLatin1String(kDocId));
    doc.name = QStringLiteral("Canvas 1");
    doc.width = 1080;
    doc.height = 1350.5;
    doc.background = 1;
    CanvasItem line;
    line.id = QUuid::fromString(QLatin1String(kItemId));
    line.kind = QStringLiteral("line");
    // 0.1 has no exact binary form; the writer must give the short text that reads back as the
    // same double. The unset y and h are still written, as 0, because they are required keys.
    line.x = 0.1;
    line.w = -100;
    line.color = 25;
    line.dashed = true;
    doc.items = {line};
    QCOMPARE(*CanvasFile::encode(doc),
             QByteArray("{\"id\":\"6F9619FF-8B86-D011-B42D-00C04FC964FF\",\"name\":\"Canvas 1\",\"width\":1080,"
                        "\"height\":1350.5,\"background\":1,\"items\":[{\"id\":\"0E984725-C51C-4BF4-9960-E1C80E27ABA0\","
                        "\"kind\":\"line\",\"x\":0.1,\"y\":0,\"w\":-100,\"h\":0,\"color\":25,\"dashed\":true}]}"));
    // With nothing in them, the two differ: the background key goes away, but items stays as an
    // empty array, since the reader refuses a document without it.
    doc.items.clear();
    doc.background.reset();
    QVERIFY(CanvasFile::encode(doc)->endsWith("\"height\":1350.5,\"items\":[]}"));
}

void TestCanvasFile::lowerCaseIdentifiersComeBackUpperCase()
{
    // Lowering the whole text works because every key in it is lower case already; a key such as
    // keepRatio would no longer be recognised.
    const std::optional<CanvasDoc> doc = CanvasFile::decode(docAround(requiredItem() + "}").toLower().replace("poster", "Poster"));
    QVERIFY(doc);
    const QByteArray bytes = *CanvasFile::encode(*doc);
    QVERIFY(bytes.contains(kDocId));
    QVERIFY(bytes.contains(kItemId));
    QCOMPARE(CanvasFile::fileName(doc->id), QString::fromLatin1(kDocId + ".json"));
}

void TestCanvasFile::refusesNumbersJsonCannotCarry_data()
{
    QTest::addColumn<int>("field");
    const char* names[] = {"width", "item x", "rotation", "a point", "a point's extra number"};
    // The row's number selects the case in the test's switch, so the names must stay in the order
    // of the cases.
    for (int i = 0; i < 5; ++i)
        QTest::newRow(names[i]) << i;
}

void TestCanvasFile::refusesNumbersJsonCannotCarry()
{
    QFETCH(int, field);
    CanvasDoc doc = makeCanvasDoc(QStringLiteral("c"));
    CanvasItem item;
    item.id = QUuid::createUuid();
    item.kind = QStringLiteral("draw");
    // The point needs its third number: the last case overwrites extra[0], which must exist.
    item.points = QList<CanvasPoint> {{1, 2, {3}}};
    doc.items = {item};
    // The document can be written before it is spoiled, so the refusal below is due to the one
    // number changed. A row added without a case of its own would leave the document valid and
    // fail there.
    QVERIFY(CanvasFile::encode(doc));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    switch (field) {
    case 0: doc.width = inf; break;
    case 1: doc.items[0].x = nan; break;
    case 2: doc.items[0].rotation = -inf; break;
    case 3: (*doc.items[0].points)[0].y = nan; break;
    case 4: (*doc.items[0].points)[0].extra[0] = inf; break;
    }
    QVERIFY(!CanvasFile::encode(doc));
}

void TestCanvasFile::legacyListDecodesWholeOrNothing()
{
    const QByteArray good = docAround(requiredItem() + "}");
    QByteArray other = good;
    // Only the document's identifier changes. The item keeps its own, so both documents hold an
    // item with the same identifier.
    other.replace(kDocId, "11111111-2222-3333-4444-555555555555");
    const std::optional<QList<CanvasDoc>> list = CanvasFile::decodeList("[" + good + "," + other + "]");
    QVERIFY(list);
    QCOMPARE(list->size(), 2);
    QCOMPARE(DocumentId::text(list->at(1).id), QStringLiteral("11111111-2222-3333-4444-555555555555"));
    // An empty array is a successful result with no entries, distinct from the empty optional that
    // stands for failure.
    QCOMPARE(CanvasFile::decodeList("[]")->size(), 0);
    // One entry that can't be read leaves the whole array undecoded.
    QVERIFY(!CanvasFile::decodeList("[" + good + ",{\"id\":\"x\"}," + other + "]"));
    QVERIFY(!CanvasFile::decodeList("[" + good + ",7]"));
    // A single document, though readable by decode, is not a list: the top level has to be an
    // array.
    QVERIFY(!CanvasFile::decodeList(good));
    QVERIFY(!CanvasFile::decodeList("[{"));
}

void TestCanvasFile::itemEquality()
{
    CanvasItem a;
    a.id = QUuid::createUuid();
    a.kind = QStringLiteral("rect");
    // Copying keeps the identifier, so each difference below comes from the one field that was
    // changed.
    CanvasItem b = a;
    QCOMPARE(a, b);
    b.bold = true;
    QVERIFY(a != b);
    // Bold is cleared again so that only the rotation differs: 0 in one, absent in the other.
    b.bold.reset();
    b.rotation = 0;
    QVERIFY(a != b); // absent equals only absent
    // An item holding a NaN is therefore unequal even to its own copy, so comparing documents
    // can't confirm a round trip for one.
    a.rotation = std::numeric_limits<double>::quiet_NaN();
    b.rotation = a.rotation;
    QVERIFY(a != b); // a NaN never compares equal
}

// The tests need no window system, so this main creates only a core application. The moc output is
// included below because the Q_OBJECT class is declared in a source file, not a header.
QTEST_GUILESS_MAIN(TestCanvasFile)
#include "tst_canvasfile.moc"
