#pragma once
// Template expressions simple enough to be worked out without the script engine: literals,
// Pipeline.field, arithmetic, comparisons, logic and the conditional, with the script language's
// own rules. Most expressions of a layout are of this kind and are evaluated once per line; the
// engine's call costs more than the work. Private to the report engine.
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace brevant::report {

struct ScriptValue {
    enum Kind { Number, String, Boolean } kind = String;
    double n = 0;
    QString s;
    bool b = false;

    static ScriptValue number(double v) { return {Number, v, {}, false}; }
    static ScriptValue string(QString v) { return {String, 0, std::move(v), false}; }
    static ScriptValue boolean(bool v) { return {Boolean, 0, {}, v}; }
};

class NativeExpression {
public:
    // refOf gives the reference index of Pipeline.field, or -1 when it is not a pipeline field.
    // Nothing when the expression uses anything else (functions, variables, other syntax).
    static std::optional<NativeExpression> compile(const QString& source,
                                                   const std::function<int(const QString&, const QString&)>& refOf);

    // fieldValue gives the value of a reference. Nothing when the rules ask for more than this
    // evaluator does (a fractional number written into a text, an unusual number text): the
    // caller then asks the script engine.
    std::optional<ScriptValue> evaluate(const std::function<ScriptValue(int)>& fieldValue) const;

private:
    enum class Op { Number, String, Boolean, Field, Neg, Plus, Not, Add, Sub, Mul, Div, Mod, Eq, Ne, StrictEq,
                    StrictNe, Lt, Gt, Le, Ge, And, Or, Cond };
    struct Node {
        Op op;
        double n = 0;
        QString s;
        int ref = -1;
        int a = -1, b = -1, c = -1;
    };
    std::vector<Node> m_nodes;
    int m_root = -1;

    friend class ExpressionParser;
    bool eval(int node, const std::function<ScriptValue(int)>& field, ScriptValue& out) const;
    // The operators of two values that take both of them.
    static bool binary(Op op, const ScriptValue& a, const ScriptValue& b, ScriptValue& out);
    static bool relational(Op op, const ScriptValue& a, const ScriptValue& b, ScriptValue& out);
};

} // namespace brevant::report
