// Expressions worked out without the script engine give what the engine gives, value for value;
// what they cannot work out exactly is left to the engine.
#include "report/NativeExpression_p.h"

#include <QJSEngine>

#include <gtest/gtest.h>

#include <cmath>

using namespace brevant::report;

namespace {

struct Row {
    double precio, cantidad;
    QString texto, vacio;
    bool activo;
};

// P.precio, P.cantidad (numbers), P.texto, P.vacio (texts), P.activo (logical).
const QStringList kFields{QStringLiteral("precio"), QStringLiteral("cantidad"), QStringLiteral("texto"),
                          QStringLiteral("vacio"), QStringLiteral("activo")};

ScriptValue fieldOf(const Row& r, int ref)
{
    switch (ref) {
    case 0: return ScriptValue::number(r.precio);
    case 1: return ScriptValue::number(r.cantidad);
    case 2: return ScriptValue::string(r.texto);
    case 3: return ScriptValue::string(r.vacio);
    default: return ScriptValue::boolean(r.activo);
    }
}

QJSValue engineValue(QJSEngine& js, const QString& source, const Row& r)
{
    QJSValue p = js.newObject();
    p.setProperty(QStringLiteral("precio"), r.precio);
    p.setProperty(QStringLiteral("cantidad"), r.cantidad);
    p.setProperty(QStringLiteral("texto"), r.texto);
    p.setProperty(QStringLiteral("vacio"), r.vacio);
    p.setProperty(QStringLiteral("activo"), r.activo);
    js.globalObject().setProperty(QStringLiteral("P"), p);
    return js.evaluate(QStringLiteral("(") + source + QStringLiteral(")"));
}

} // namespace

TEST(NativeExpression, GivesWhatTheScriptEngineGives)
{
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
    };
    const Row rows[] = {
        {0, 3, QStringLiteral("12"), QString(), true},
        {10.5, 2, QStringLiteral("Tornillo"), QString(), false},
        {-2.25, 0, QStringLiteral(" 7 "), QStringLiteral("B"), true},
        {1e21, 7, QStringLiteral("0x10"), QStringLiteral("Infinity"), false},
        {0.1, 0.2, QString::fromUtf8("Ñandú"), QStringLiteral("a"), true},
    };
    auto refOf = [](const QString& pipe, const QString& field) {
        return pipe == QLatin1String("P") ? int(kFields.indexOf(field)) : -1;
    };
    QJSEngine js;
    int worked = 0, handedBack = 0;
    for (const char* src : expressions) {
        const QString source = QString::fromUtf8(src);
        const auto native = NativeExpression::compile(source, refOf);
        ASSERT_TRUE(native) << src;
        for (const Row& r : rows) {
            const QJSValue expected = engineValue(js, source, r);
            ASSERT_FALSE(expected.isError()) << src << ": " << expected.toString().toStdString();
            const auto got = native->evaluate([&](int ref) { return fieldOf(r, ref); });
            if (!got) {
                ++handedBack; // left to the engine
                continue;
            }
            ++worked;
            const std::string what = std::string(src) + " with " + r.texto.toStdString();
            switch (got->kind) {
            case ScriptValue::Number:
                ASSERT_TRUE(expected.isNumber()) << what;
                if (std::isnan(got->n))
                    EXPECT_TRUE(std::isnan(expected.toNumber())) << what;
                else
                    EXPECT_EQ(got->n, expected.toNumber()) << what;
                break;
            case ScriptValue::String:
                ASSERT_TRUE(expected.isString()) << what;
                EXPECT_EQ(got->s, expected.toString()) << what;
                break;
            case ScriptValue::Boolean:
                ASSERT_TRUE(expected.isBool()) << what;
                EXPECT_EQ(got->b, expected.toBool()) << what;
                break;
            }
        }
    }
    EXPECT_GT(worked, 100);
    EXPECT_GT(handedBack, 0); // a fraction or a huge number written into a text, "0x10" read as a number
}

TEST(NativeExpression, LeavesEverythingElseToTheEngine)
{
    auto refOf = [](const QString& pipe, const QString& field) {
        return pipe == QLatin1String("P") && field == QLatin1String("precio") ? 0 : -1;
    };
    for (const char* src : {"detalleLinea()", "P.precio.toFixed(2)", "Suma0 + 1", "P.otro", "Q.precio", "P.precio = 1",
                            "P['precio']", "typeof P.precio", "010 + 1", "0x1f", "`t`", "P.precio, 2", "'sin cerrar"})
        EXPECT_FALSE(NativeExpression::compile(QString::fromUtf8(src), refOf)) << src;
}
