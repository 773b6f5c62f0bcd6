// The template-script engine on its own: what values look like to a script, texts counted as the
// language counts them, errors with the file's line, and a heap that cannot outgrow its bound.
#include "core/Decimal.h"
#include "report/ScriptEngine_p.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace brevant;
using namespace brevant::report;

namespace {

// Drives the script engine with short scripts and checks what crosses the border in both
// directions: values written by the program, results, error messages and memory limits. Most
// checks go through eval, which compiles one expression and calls it, or through text, which turns
// that result into a string; whole scripts with line numbers or lasting variables go through run.
// Each test has its own engine, but within a test globals and heap contents carry over from one
// script to the next, so the order of steps matters, above all in the heap test.
ScriptEngine::Result eval(ScriptEngine& js, const char* expression)
{
    QString error;
    const ScriptEngine::Function f = js.compile(QString::fromUtf8(expression), QStringLiteral("prueba.rtm"), 1, &error);
    if (!f)
        return {false, {}, error};
    return js.call(f);
}

// A failure comes back as text with "error: " in front, so expected values and expected failures
// can be compared in the same way and neither passes for the other.
QString text(ScriptEngine& js, const char* expression)
{
    const ScriptEngine::Result r = eval(js, expression);
    return r.ok ? r.value.toString() : QStringLiteral("error: ") + r.error;
}

} // namespace

TEST(ScriptEngine, ValuesReachScriptsAsTheirKinds)
{
    ScriptEngine js;
    const ScriptEngine::Object p = js.addGlobalObject(QStringLiteral("P"));
    // A null QString still has a type and reaches the script as an empty string, while a QVariant
    // without a type arrives as undefined. Dates are compared by milliseconds: 13:04:05 is 47045
    // seconds after midnight, which takes 1709596800000 to 1709643845000.
    const struct {
        const char* name;
        QVariant value;
        const char* seen; // typeof V + ' ' + V (dates: their instant)
    } cases[] = {
        {"text", QStringLiteral("Tornillo"), "string Tornillo"},
        {"null text", QVariant(QMetaType::fromType<QString>()), "string "},
        {"integer", 7, "number 7"},
        {"large integer", qlonglong(1234567890123LL), "number 1234567890123"},
        {"decimal", QVariant::fromValue(Decimal::fromDouble(12.34)), "number 12.34"},
        {"logical", true, "boolean true"},
        {"nothing", QVariant(), "undefined undefined"},
        {"day, midnight UTC", QDate(2024, 3, 5), "object 1709596800000"},
        {"moment", QDateTime(QDate(2024, 3, 5), QTime(13, 4, 5), Qt::UTC), "object 1709643845000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same property is overwritten for each case, so its kind changes from one value to
        // the next on one object.
        js.set(p, ScriptEngine::key(QStringLiteral("V")), c.value);
        EXPECT_EQ(text(js, "typeof P.V + ' ' + (P.V instanceof Date ? P.V.getTime() : P.V)"), QString::fromUtf8(c.seen));
    }
    // what comes back: numbers, logical values, texts; null and undefined as nothing
    EXPECT_EQ(eval(js, "1 / 4").value, QVariant(0.25));
    EXPECT_EQ(eval(js, "1 < 2").value, QVariant(true));
    // Null yields an invalid QVariant, not an empty text or zero.
    EXPECT_FALSE(eval(js, "null").value.isValid());
    // An array is returned as the language's own text form of it, joined with commas.
    EXPECT_EQ(eval(js, "[1, 'a']").value, QVariant(QStringLiteral("1,a")));
    // FormatFloat is callable although the test registers nothing, so the engine brings it along.
    EXPECT_EQ(eval(js, "FormatFloat('$#,0.00', 1234.5)").value, QVariant(QStringLiteral("$1,234.50")));
}

TEST(ScriptEngine, TextsCountInUtf16UnitsAndComeBackWhole)
{
    ScriptEngine js;
    const ScriptEngine::Object p = js.addGlobalObject(QStringLiteral("P"));
    const QString t = QString::fromUtf8("añ😀");
    js.set(p, ScriptEngine::key(QStringLiteral("t")), ScriptValue::string(t));
    // The text is a, ñ and a pair of surrogates: 1 + 1 + 2 = 4 units, with the emoji starting at
    // index 2. The literal in the script must measure 2 as well, which shows that source text and
    // written values are counted alike.
    EXPECT_EQ(text(js, "P.t.length + ' ' + '😀'.length + ' ' + P.t.indexOf('😀')"), QStringLiteral("4 2 2"));
    EXPECT_EQ(eval(js, "P.t").value.toString(), t);
    EXPECT_EQ(eval(js, "P.t + P.t.toUpperCase()").value.toString(), t + QString::fromUtf8("AÑ😀"));
    EXPECT_EQ(eval(js, "P.t.charAt(2)").value.toString(), QString(QChar(0xD83D))); // half a pair stays what it is
}

TEST(ScriptEngine, FailuresGiveTheMessageAndTheFileLine)
{
    ScriptEngine js;
    // The last number is the file line on which the script starts. The bad call is on the script's
    // third line, so it is reported as 10 + 2 = 12.
    ScriptEngine::Result r = js.run(QStringLiteral("var a = 1;\n\nnoExiste(a);"), QStringLiteral("f.rtm"), 10);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, QStringLiteral("ReferenceError: noExiste is not defined"));
    EXPECT_EQ(r.line, 12);
    EXPECT_EQ(text(js, "(function () { try { return null.x; } catch (e) { return e.message; } })()"),
              QStringLiteral("Cannot read property 'x' of null"));
    EXPECT_EQ(text(js, "({}).f()"), QStringLiteral("error: TypeError: Property 'f' of object [object Object] is not a function"));
    r = js.run(QStringLiteral("var b = 1;\nvar c = ;"), QStringLiteral("f.rtm"), 4);
    EXPECT_TRUE(r.error.startsWith(QStringLiteral("SyntaxError:"))) << r.error.toStdString();
    EXPECT_EQ(r.line, 5);
    r = js.run(QStringLiteral("throw 'sin objeto';"), QStringLiteral("f.rtm"), 1);
    EXPECT_FALSE(r.ok);
    // A thrown text has no error class, so the message is the bare text without a prefix.
    EXPECT_EQ(r.error, QStringLiteral("sin objeto"));
    QString error;
    // Compiling reports through a false function and the message argument; there is no Result to
    // ask.
    EXPECT_FALSE(js.compile(QStringLiteral("a +"), QStringLiteral("f.rtm"), 1, &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("SyntaxError:"))) << error.toStdString();

    // A script that freezes an object or puts a throwing setter on a global cannot stop the program
    // from writing its values.
    const ScriptEngine::Object p = js.addGlobalObject(QStringLiteral("P"));
    ASSERT_TRUE(js.run(QStringLiteral("Object.freeze(P); Object.defineProperty(this, 'Suma', { set: function () { throw 1; } });"),
                       QStringLiteral("f.rtm"), 1)
                    .ok);
    // P is frozen, so this write has no effect, and the next one meets a setter that throws.
    // Neither may escape into the C++ code.
    js.set(p, ScriptEngine::key(QStringLiteral("x")), ScriptValue::number(1));
    js.set(ScriptEngine::Global, ScriptEngine::key(QStringLiteral("Suma")), ScriptValue::number(2));
    // The new property could not be added to the frozen object, and the script can still run and
    // see that.
    EXPECT_EQ(text(js, "typeof P.x"), QStringLiteral("undefined"));
}

TEST(ScriptEngine, LaterArrayAndTextMethodsBehaveAsTheLanguageSays)
{
    ScriptEngine js;
    // The cases include the arguments that are easy to get wrong. In fill(9, 1, -1) the end counts
    // from the back and is exclusive, so indexes 1 and 2 change; includes finds NaN although NaN
    // === NaN is false; padStart(2) leaves a longer text alone. The for-in case counts one array
    // index and two text positions, and an added method that was enumerable would raise the 3.
    const struct {
        const char* expression;
        const char* value;
    } cases[] = {
        {"new Array(3).fill(0).join()", "0,0,0"},
        {"[1, 2, 3, 4].fill(9, 1, -1).join()", "1,9,9,4"},
        {"[1, NaN].includes(NaN) + ' ' + [1, 2].includes(1, 1)", "true false"},
        {"[5, 6, 7].find(function (x) { return x > 5; }) + ' ' + [5].findIndex(function (x) { return x > 5; })", "6 -1"},
        {"Array.from('ab').join('-') + Array.of(1, 2).length", "a-b2"},
        {"'5'.padStart(3, '0') + '|' + 'ab'.padEnd(5, 'xy') + '|' + 'abc'.padStart(2)", "005|abxyx|abc"},
        {"'[' + '  a '.trimStart() + '][' + ' a  '.trimEnd() + ']'", "[a ][ a]"},
        {"Object.values({ a: 1, b: 2 }).join() + ' ' + Object.entries({ a: 1 })[0].join('=')", "1,2 a=1"},
        // none of them shows in a for-in
        {"(function () { var n = 0; for (var k in [1]) n++; for (var j in 'ab') n++; return n; })()", "3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text(js, c.expression), QString::fromUtf8(c.value)) << c.expression;
}

TEST(ScriptEngine, TheHeapCannotOutgrowItsBound)
{
    ScriptEngine js;
    const unsigned long long bound = 16u * 1024 * 1024;
    // The second argument is in megabytes, matching the message and the bound above.
    js.setLimits(0, 16);
    // Each turn stores a new text of 999 characters plus a number, all reachable from the global
    // a, so collecting garbage cannot free them and only the limit ends the loop.
    ScriptEngine::Result r = js.run(QStringLiteral("var a = [], s = new Array(1000).join('x'); while (true) a.push(s + a.length);"),
                                    QStringLiteral("f.rtm"), 1);
    EXPECT_FALSE(r.ok);
    // Reaching the limit is reported in a field of its own, so callers can tell it from an
    // ordinary script error.
    EXPECT_EQ(r.limit, QStringLiteral("el límite de memoria de 16 MB"));
    EXPECT_LE(js.heapBytes(), bound);
    EXPECT_GT(js.heapBytes(), bound / 2); // what the script holds stays until it lets go
    // A value written while the heap is full is not silently left out: the next run fails.
    js.setLimits(0, 16);
    const ScriptEngine::Object p = js.addGlobalObject(QStringLiteral("P"));
    // A text of 16777216 characters cannot fit beside what a still holds. The call returns nothing
    // to check, so the failure has to be remembered until a script runs.
    js.set(p, ScriptEngine::key(QStringLiteral("t")), ScriptValue::string(QString(int(bound), QLatin1Char('z'))));
    EXPECT_EQ(eval(js, "typeof P.t").limit, QStringLiteral("el límite de memoria de 16 MB"));
    // Once the script lets go, the same heap runs again under a new budget.
    js.setLimits(0, 16);
    // Clearing a releases the texts, while s is still there from the first script because globals
    // outlive a run. The new array takes about a million characters, far below the bound.
    r = js.run(QStringLiteral("a = null; var b = []; for (var i = 0; i < 1000; i++) b.push(s + i); b.length"),
               QStringLiteral("f.rtm"), 1);
    EXPECT_TRUE(r.ok) << r.error.toStdString() << r.limit.toStdString();
    // The limit must be empty after a good run, so an earlier failure does not stick to later
    // results.
    EXPECT_EQ(r.limit, QString());
    EXPECT_LT(js.heapBytes(), bound / 2);
}
