// Expressions worked out without the script engine give what the engine gives, value for value;
// what they cannot work out exactly is left to the engine.
#include "report/NativeExpression_p.h"
#include "report/ScriptEngine_p.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace brevant::report;

namespace {

// Runs template expressions through two evaluators and requires the same kind and value from both.
// A table of expressions is crossed with rows of awkward values; each pair goes through the script
// engine for the expected result and through NativeExpression for the tested one. The native side
// reads fields by number and the engine reads them as properties of P, so the fields must keep one
// order in the name list, in fieldOf and in engineValue. The native evaluator may decline a pair
// at evaluation, while the second test lists sources it must refuse to compile at all.
struct Row {
    double price, cantidad;
    QString text, empty;
    bool active;
};

// P.precio, P.cantidad (numbers), P.texto, P.vacio (texts), P.activo (logical).
const QStringList kFields{QStringLiteral("precio"), QStringLiteral("cantidad"), QStringLiteral("texto"),
                          QStringLiteral("vacio"), QStringLiteral("activo")};

// The number is a position in kFields, as handed out by refOf at compile time. A field added there
// needs its own case here, or it would be read as the logical one.
ScriptValue fieldOf(const Row& r, int ref)
{
    switch (ref) {
    case 0: return ScriptValue::number(r.price);
    case 1: return ScriptValue::number(r.cantidad);
    case 2: return ScriptValue::string(r.text);
    case 3: return ScriptValue::string(r.empty);
    default: return ScriptValue::boolean(r.active);
    }
}

// What the script engine makes of the expression for this row.
ScriptEngine::Result engineValue(ScriptEngine& js, ScriptEngine::Object p, const QString& source, const Row& r)
{
    const ScriptValue values[] = {ScriptValue::number(r.price), ScriptValue::number(r.cantidad), ScriptValue::string(r.text),
                                  ScriptValue::string(r.empty), ScriptValue::boolean(r.active)};
    // The values are written anew for each row, because P is one object shared by all the calls
    // and would otherwise still hold the row before.
    for (int i = 0; i < kFields.size(); ++i)
        js.set(p, ScriptEngine::key(kFields[i]), values[i]);
    QString error;
    const ScriptEngine::Function f = js.compile(source, QStringLiteral("prueba.rtm"), 1, &error);
    // A compile error is passed on as a failed result, so the caller's single check of ok covers
    // compiling and running.
    if (!f)
        return {false, {}, error};
    return js.call(f);
}

bool holds(const QVariant& v, QMetaType::Type t)
{
    return v.metaType().id() == t;
}

} // namespace

TEST(NativeExpression, GivesWhatTheScriptEngineGives)
{
    // The list aims at the language's conversion and precedence rules. With price 10.5 and
    // quantity 2, the third gives 10.5 / 4 = 2.625, % 3 leaves 2.625, and 2 - 2.625 = -0.625. The
    // first gives the number 0 for a zero price but an empty text for 10.5, so the kind of a
    // result can change from row to row.
    const char* expressions[] = {
        "P.precio == 0 ? P.precio * P.cantidad : ''",
        "P.precio > 0 ? P.precio * P.cantidad : 0",
        "P.cantidad - P.precio / 4 % 3",
        "-P.precio + +P.cantidad",
        "P.texto + ' x ' + P.cantidad",
        "'#' + P.precio",
        "P.texto == P.cantidad",
        "P.vacio == 0",
        "P.texto != ''",
        "P.texto === '12'",
        "P.texto !== P.vacio",
        "P.texto < P.vacio",
        "P.texto >= 'B'",
        "P.texto < 100",
        "P.activo && P.texto",
        "P.vacio || P.precio",
        "!P.activo || P.cantidad > 2 && P.precio <= 10.5",
        "P.activo + 1",
        "P.activo == 1",
        "P.precio / P.cantidad",
        "(P.precio + P.cantidad) * 1.16",
        "\"dice \\\"sí\\\"\" + P.texto",
        "P.texto * 2",
        "true ? 1e3 : .5",
        "P.precio ? 'sí' : 'no'",
        "!P.cantidad",
        "P.texto * 2 || P.cantidad",
        "P.texto * 2 && P.texto",
    };
    // Each row brings its own trouble: a zero price with a numeric text, a fraction, a zero
    // divisor with a padded number, 1e21, which JavaScript writes with an exponent, fractions with
    // accented letters, and NaN.
    const Row rows[] = {
        {0, 3, QStringLiteral("12"), QString(), true},
        {10.5, 2, QStringLiteral("Tornillo"), QString(), false},
        {-2.25, 0, QStringLiteral(" 7 "), QStringLiteral("B"), true},
        {1e21, 7, QStringLiteral("0x10"), QStringLiteral("Infinity"), false},
        {0.1, 0.2, QString::fromUtf8("Ñandú"), QStringLiteral("a"), true},
        {NAN, NAN, QStringLiteral("NaN"), QString(), true},
    };
    // Both an unknown pipe and an unknown field give -1, since indexOf returns that for a name it
    // does not find.
    auto refOf = [](const QString& pipe, const QString& field) {
        return pipe == QLatin1String("P") ? int(kFields.indexOf(field)) : -1;
    };
    ScriptEngine js;
    const ScriptEngine::Object p = js.addGlobalObject(QStringLiteral("P"));
    int worked = 0, handedBack = 0;
    for (const char* src : expressions) {
        const QString source = QString::fromUtf8(src);
        // Compiled once per expression and evaluated for each row through the callback, so the
        // compiled form must not keep values from an earlier row.
        const auto native = NativeExpression::compile(source, refOf);
        // Every expression listed must compile natively. Declining is allowed only later, when a
        // row's values are known.
        ASSERT_TRUE(native) << src;
        for (const Row& r : rows) {
            const ScriptEngine::Result expected = engineValue(js, p, source, r);
            ASSERT_TRUE(expected.ok) << src << ": " << expected.error.toStdString();
            const auto got = native->evaluate([&](int ref) { return fieldOf(r, ref); });
            if (!got) {
                ++handedBack; // left to the engine
                continue;
            }
            ++worked;
            const std::string what = std::string(src) + " with " + r.text.toStdString();
            // The kind is checked before the value, so 1, true and "1" do not pass for one another
            // through QVariant's conversions.
            switch (got->kind) {
            case ScriptValue::Number:
                ASSERT_TRUE(holds(expected.value, QMetaType::Double)) << what;
                // NaN is not equal to itself and needs its own branch. Other numbers are compared
                // exactly, without a tolerance.
                if (std::isnan(got->n))
                    EXPECT_TRUE(std::isnan(expected.value.toDouble())) << what;
                else
                    EXPECT_EQ(got->n, expected.value.toDouble()) << what;
                break;
            case ScriptValue::String:
                ASSERT_TRUE(holds(expected.value, QMetaType::QString)) << what;
                EXPECT_EQ(got->s, expected.value.toString()) << what;
                break;
            case ScriptValue::Boolean:
                ASSERT_TRUE(holds(expected.value, QMetaType::Bool)) << what;
                EXPECT_EQ(got->b, expected.value.toBool()) << what;
                break;
            }
        }
    }
    // 28 expressions by 6 rows make 168 pairs. Without this floor, an evaluator that declined
    // nearly everything would pass the test.
    EXPECT_GT(worked, 100);
    EXPECT_GT(handedBack, 0); // a fraction or a huge number written into a text, "0x10" read as a number
}

TEST(NativeExpression, LeavesEverythingElseToTheEngine)
{
    // P.precio is the only name that resolves, so P.otro and Q.precio test an unknown field and an
    // unknown pipe.
    auto refOf = [](const QString& pipe, const QString& field) {
        return pipe == QLatin1String("P") && field == QLatin1String("precio") ? 0 : -1;
    };
    // The sources include calls, an assignment, bracket access, typeof, a comma and an unclosed
    // text. Numbers are here too: a script may read 010 as octal, so that 010 + 1 is 9, and taking
    // it for ten would give a wrong result.
    for (const char* src : {"detalleLinea()", "P.precio.toFixed(2)", "Suma0 + 1", "P.otro", "Q.precio", "P.precio = 1",
                            "P['precio']", "typeof P.precio", "010 + 1", "0x1f", "`t`", "P.precio, 2", "'sin cerrar"})
        EXPECT_FALSE(NativeExpression::compile(QString::fromUtf8(src), refOf)) << src;
}
