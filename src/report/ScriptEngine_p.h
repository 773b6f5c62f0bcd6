#pragma once
// The template-script engine: one ECMAScript 5.1 interpreter heap per loaded template, holding the
// pipelines' objects, the parameters, the variables, the template's <script> and its compiled
// expressions. Runs are bounded: the heap cannot grow past its memory bound (the allocator refuses),
// and the runs between two setLimits() calls share one time budget. Private to the report engine.
#include "report/NativeExpression_p.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <chrono>

struct duk_hthread;

namespace brevant::report {

class ScriptEngine {
public:
    ScriptEngine();
    ~ScriptEngine();
    ScriptEngine(const ScriptEngine&) = delete;
    ScriptEngine& operator=(const ScriptEngine&) = delete;

    // What a run gives: its value, or what stopped it.
    struct Result {
        bool ok = false;
        QVariant value;  // number (double), bool, text; invalid for null and undefined
        QString error;   // "ReferenceError: …" when it failed
        int line = 0;    // of the template file, where the engine knows it
        QString limit;   // the bound it passed, "el límite de tiempo de 300 ms"; empty otherwise
    };

    // An object the scripts see as the global NAME (a pipeline, Parametros); the handle stays valid
    // as long as the engine.
    using Object = void*;
    Object addGlobalObject(const QString& name);
    static constexpr Object Global = nullptr;
    // Property names as the engine stores them; worth keeping for names set again and again.
    static QByteArray key(const QString& name);
    void set(Object object, const QByteArray& key, const ScriptValue& value);
    // Texts, numbers, logical values and dates as the scripts see them; invalid is undefined.
    void set(Object object, const QByteArray& key, const QVariant& value);

    // Runs a template's <script> whose first line is line `line` of `file`.
    Result run(const QString& source, const QString& file, int line);
    // Compiles an expression written at line `line` of `file` into a function; null with the
    // engine's message in *error when it does not compile.
    using Function = void*;
    Function compile(const QString& expression, const QString& file, int line, QString* error);
    Result call(Function f);

    // A new time budget and memory bound for the runs that follow; <= 0 leaves a bound off.
    void setLimits(int milliseconds, int memoryMb);
    // The bytes the heap takes now, the allocator's bookkeeping included.
    unsigned long long heapBytes() const { return m_bytes; }

    // The heap's allocator and the interpreter's periodic time check.
    struct Access;

private:
    void put(Object object, const QByteArray& key, const ScriptValue* value, const QVariant* variant);
    void begin();
    Result finish(bool ok);

    duk_hthread* m_ctx = nullptr;
    // bounds
    int m_limitMs = 0;
    unsigned long long m_limitBytes = 0; // wider than a 32-bit size_t: MemoriaScript may name 4096 MB or more
    unsigned long long m_bytes = 0;
    bool m_guarded = false; // the memory bound holds (a run, or a write the scripts may see)
    bool m_timed = false;   // a run is under way and its time counts
    bool m_refused = false; // the allocator said no during this run
    int m_refusedInRow = 0;
    unsigned m_kept = 0;    // values held in the stash
    enum class Passed { None, Time, Memory } m_passed = Passed::None;
    std::chrono::steady_clock::duration m_spent{};
    std::chrono::steady_clock::time_point m_runStart;
};

} // namespace brevant::report
