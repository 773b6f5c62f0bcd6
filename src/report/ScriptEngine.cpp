/*
 * Runs template scripts and expressions in a Duktape heap, turning Qt values into script values on
 * the way in and script results into a Result on the way out. run and call share one path: begin
 * opens the guarded, timed stretch, duk_pcall runs the code, and finish reads the outcome and
 * closes it. Meanwhile the heap's allocation callbacks and the timeout check work on the same
 * engine state. A bound once passed is remembered in m_passed and stops later runs too, until
 * setLimits starts a new budget.
 */
#include "report/ScriptEngine_p.h"

#include "core/Decimal.h"
#include "core/NumberFormat.h"

#include <QDateTime>
#include <QtGlobal>

#include <duktape.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace brevant::report {

namespace {

using Clock = std::chrono::steady_clock;

// The engine's strings are CESU-8: every UTF-16 unit on its own, so lengths, indexes and
// substrings count as they do in any other ECMAScript engine (a character beyond the BMP is two).
QByteArray toCesu8(QStringView s)
{
    // the same as UTF-8 but for the characters beyond the BMP
    if (std::none_of(s.begin(), s.end(), [](QChar c) { return c.isSurrogate(); }))
        return s.toUtf8();
    // U+1F600 is the units D83D DE00 and becomes ED A0 BD ED B8 80, six bytes where UTF-8 has
    // four.
    QByteArray out;
    out.reserve(s.size() + 8);
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        if (u < 0x80) {
            out += char(u);
        } else if (u < 0x800) {
            out += char(0xC0 | (u >> 6));
            out += char(0x80 | (u & 0x3F));
        } else {
            out += char(0xE0 | (u >> 12));
            out += char(0x80 | ((u >> 6) & 0x3F));
            out += char(0x80 | (u & 0x3F));
        }
    }
    return out;
}

QString fromCesu8(const char* p, size_t n)
{
    // a surrogate written on its own is ED A0..BF xx; without one the text is UTF-8
    bool surrogate = false;
    // ED also starts ordinary characters from U+D000 to U+D7FF, so the byte after it decides: ED
    // 95 9C (U+D55C) has 95, whose top three bits are not those of A0, and the search goes on.
    for (const char* hit = static_cast<const char*>(std::memchr(p, 0xED, n)); hit && !surrogate;
         hit = static_cast<const char*>(std::memchr(hit + 1, 0xED, n - size_t(hit + 1 - p))))
        surrogate = size_t(hit - p) + 1 < n && (static_cast<unsigned char>(hit[1]) & 0xE0) == 0xA0;
    if (!surrogate)
        return QString::fromUtf8(p, qsizetype(n));
    // The halves of a pair are appended one by one and stand side by side in the QString, where
    // they form the character again.
    QString out;
    out.reserve(qsizetype(n));
    const auto* s = reinterpret_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n;) {
        const unsigned c = s[i];
        if (c < 0x80) {
            out += QChar(char16_t(c));
            ++i;
        } else if ((c & 0xE0) == 0xC0 && i + 1 < n) {
            out += QChar(char16_t(((c & 0x1F) << 6) | (s[i + 1] & 0x3F)));
            i += 2;
        } else if ((c & 0xF0) == 0xE0 && i + 2 < n) {
            out += QChar(char16_t(((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F)));
            i += 3;
        } else if ((c & 0xF8) == 0xF0 && i + 3 < n) { // plain UTF-8 from the engine's own C code
            // Beyond the BMP, so one code point becomes two UTF-16 units.
            const char32_t cp = ((c & 0x07) << 18) | ((s[i + 1] & 0x3F) << 12) | ((s[i + 2] & 0x3F) << 6) | (s[i + 3] & 0x3F);
            out += QString::fromUcs4(&cp, 1);
            i += 4;
        } else {
            // A stray byte, or a sequence cut short by the end of the text, costs one replacement
            // character per byte, and i still advances so the loop ends.
            out += QChar::ReplacementCharacter;
            ++i;
        }
    }
    return out;
}

void pushString(duk_context* ctx, QStringView s)
{
    // The length is passed along, so a NUL inside the text does not end it.
    const QByteArray b = toCesu8(s);
    duk_push_lstring(ctx, b.constData(), size_t(b.size()));
}

QString stringAt(duk_context* ctx, duk_idx_t i)
{
    // The value must already be a string; finish converts other kinds with duk_safe_to_string
    // first.
    size_t n = 0;
    const char* p = duk_get_lstring(ctx, i, &n);
    return fromCesu8(p, n);
}

void pushDate(duk_context* ctx, double msecs)
{
    // Building a Date runs engine code that can throw. This is reached through Access::write,
    // where duk_safe_call catches it.
    duk_get_global_string(ctx, "Date");
    duk_push_number(ctx, msecs);
    duk_new(ctx, 1);
}

void pushVariant(duk_context* ctx, const QVariant& v)
{
    if (!v.isValid()) {
        duk_push_undefined(ctx);
        return;
    }
    // Decimal gets its type id at run time, so it cannot be a case label below. Scripts see it as
    // a double.
    if (v.metaType() == QMetaType::fromType<Decimal>()) {
        duk_push_number(ctx, v.value<Decimal>().toDouble());
        return;
    }
    switch (v.metaType().id()) {
    case QMetaType::Bool: duk_push_boolean(ctx, v.toBool()); return;
    // Script numbers are doubles, so whole numbers are exact up to 2^53: 9007199254740993 arrives
    // as 9007199254740992.
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float: duk_push_number(ctx, v.toDouble()); return;
    // a day is its midnight in UTC, a moment its own instant
    case QMetaType::QDate: pushDate(ctx, double(QDateTime(v.toDate(), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch())); return;
    case QMetaType::QDateTime: {
        const QDateTime t = v.toDateTime();
        // NaN makes an invalid Date, so an invalid moment is not mistaken for 1970.
        pushDate(ctx, t.isValid() ? double(t.toMSecsSinceEpoch()) : std::numeric_limits<double>::quiet_NaN());
        return;
    }
    default: pushString(ctx, v.toString());
    }
}

// Later library methods that templates written for other engines use; defined as the language
// defines them, not enumerable (a for-in over an array or a string sees none of them).
const char kPrelude[] = R"JS(
(function () {
  function define(o, name, f) { if (!o[name]) Object.defineProperty(o, name, { value: f, writable: true, configurable: true }); }
  function integer(v, d) { v = Number(v); return v !== v ? d : v === 0 || !isFinite(v) ? v : (v < 0 ? -1 : 1) * Math.floor(Math.abs(v)); }
  function index(v, len, d) { v = v === undefined ? d : integer(v, 0); return v < 0 ? Math.max(len + v, 0) : Math.min(v, len); }
  define(Array.prototype, 'fill', function (value, start, end) {
    var o = Object(this), len = o.length >>> 0, k = index(start, len, 0), last = index(end, len, len);
    for (; k < last; k++) o[k] = value;
    return o;
  });
  define(Array.prototype, 'findIndex', function (f, that) {
    var o = Object(this), len = o.length >>> 0;
    if (typeof f !== 'function') throw new TypeError(f + ' is not a function');
    for (var k = 0; k < len; k++) if (f.call(that, o[k], k, o)) return k;
    return -1;
  });
  define(Array.prototype, 'find', function (f, that) {
    var k = Array.prototype.findIndex.call(this, f, that);
    return k < 0 ? undefined : Object(this)[k];
  });
  define(Array.prototype, 'includes', function (x, from) {
    var o = Object(this), len = o.length >>> 0;
    for (var k = index(from, len, 0); k < len; k++) if (o[k] === x || (x !== x && o[k] !== o[k])) return true;
    return false;
  });
  define(Array, 'from', function (items, f, that) {
    var o = Object(items), len = o.length >>> 0, out = new Array(len);
    for (var k = 0; k < len; k++) out[k] = f ? f.call(that, o[k], k) : o[k];
    return out;
  });
  define(Array, 'of', function () { return Array.prototype.slice.call(arguments); });
  function pad(s, len, fill, atStart) {
    s = String(s); len = len >>> 0; fill = fill === undefined ? ' ' : String(fill);
    if (len <= s.length || fill === '') return s;
    var n = len - s.length, p = '';
    while (p.length < n) p += fill;
    p = p.slice(0, n);
    return atStart ? p + s : s + p;
  }
  define(String.prototype, 'padStart', function (len, fill) { return pad(this, len, fill, true); });
  define(String.prototype, 'padEnd', function (len, fill) { return pad(this, len, fill, false); });
  define(String.prototype, 'trimStart', function () { return String(this).replace(/^[\s\uFEFF\xA0]+/, ''); });
  define(String.prototype, 'trimEnd', function () { return String(this).replace(/[\s\uFEFF\xA0]+$/, ''); });
  define(Object, 'values', function (o) { return Object.keys(o).map(function (k) { return o[k]; }); });
  define(Object, 'entries', function (o) { return Object.keys(o).map(function (k) { return [k, o[k]]; }); });
  // the engine's messages for the usual mistakes in the words template authors know
  var usual = [[/^identifier '(.*)' undefined$/, '$1 is not defined'],
               [/^cannot read property (.*)$/, 'Cannot read property $1'],
               [/^undefined not callable \(property '(.*)' of (.*)\)$/, "Property '$1' of object $2 is not a function"]];
  Duktape.errCreate = function (e) {
    if (e instanceof Error && typeof e.message === 'string')
      for (var i = 0; i < usual.length; i++)
        if (usual[i][0].test(e.message)) { e.message = e.message.replace(usual[i][0], usual[i][1]); break; }
    return e;
  };
})();
)JS";

// FormatFloat(format, value): the system's number formatter.
duk_ret_t formatFloat(duk_context* ctx)
{
    // Registered with two arguments, so a missing one arrives as undefined; a value that is not
    // numeric reaches the formatter as NaN. Returning 1 tells the engine that the top of the stack
    // is the result.
    size_t n = 0;
    const char* f = duk_to_lstring(ctx, 0, &n);
    const QString format = fromCesu8(f, n);
    pushString(ctx, FormatFloat(format, duk_to_number(ctx, 1)));
    return 1;
}

// Room for the size word kept before each block, widened to the strictest alignment so that the
// pointer after it suits any type: 16 bytes where size_t has 8 and that alignment is 16.
constexpr size_t kHeader = alignof(std::max_align_t) > sizeof(size_t) ? alignof(std::max_align_t) : sizeof(size_t);

// What an allocation takes from the system: most of the heap is small objects and strings, for which
// the allocator's own bookkeeping (a size word, blocks rounded up to 16 bytes, 32 at least) and our
// header weigh as much as what was asked for.
constexpr size_t footprint(size_t size)
{
    // With a 16-byte header and an 8-byte size_t, 100 bytes count as (100 + 16 + 8 + 15) rounded
    // down to a multiple of 16, which is 128; 1 byte counts as 32.
    const size_t block = (size + kHeader + sizeof(size_t) + 15) & ~size_t(15);
    return block < 32 ? 32 : block;
}

} // namespace

// The heap's memory and the interpreter's periodic check, with the engine's state.
struct ScriptEngine::Access {
    static ScriptEngine* of(void* udata) { return static_cast<ScriptEngine*>(udata); }

    // Decides whether the heap may grow by `more` footprint bytes. Outside a guarded stretch, or
    // with a bound of 0, it agrees to anything; reaching the bound exactly is still allowed.
    static bool admit(ScriptEngine* e, size_t more)
    {
        if (!e->m_guarded || e->m_limitBytes == 0 || e->m_bytes + more <= e->m_limitBytes) {
            e->m_refusedInRow = 0;
            return true;
        }
        // Tells put and finish that a failure may come from lack of memory. Below, the first
        // request and ten retries make eleven refusals before the run is marked; outside a timed
        // run that is left to put.
        e->m_refused = true;
        // The engine collects its garbage and asks again, ten times; refused every time, the script
        // cannot have its memory and is stopped even if it catches the error.
        if (++e->m_refusedInRow > 10 && e->m_passed == Passed::None && e->m_timed)
            e->m_passed = Passed::Memory;
        return false;
    }
    static void* alloc(void* udata, duk_size_t size)
    {
        // The size asked for is stored in front of the block because release and resize are given
        // only the pointer. Bytes are counted in unguarded stretches too, so m_bytes covers the
        // whole heap.
        ScriptEngine* e = of(udata);
        if (!admit(e, footprint(size)))
            return nullptr;
        auto* b = static_cast<char*>(std::malloc(size + kHeader));
        if (!b)
            return nullptr;
        std::memcpy(b, &size, sizeof size);
        e->m_bytes += footprint(size);
        return b + kHeader;
    }
    static void release(void* udata, void* ptr)
    {
        if (!ptr)
            return;
        char* b = static_cast<char*>(ptr) - kHeader;
        size_t old = 0;
        std::memcpy(&old, b, sizeof old);
        // Takes off exactly what alloc or resize added for this size; any other measure would make
        // the count drift.
        of(udata)->m_bytes -= footprint(old);
        std::free(b);
    }
    static void* resize(void* udata, void* ptr, duk_size_t size)
    {
        // Follows realloc's contract: a null pointer allocates, a size of 0 frees and gives null.
        if (!ptr)
            return alloc(udata, size);
        if (size == 0) {
            release(udata, ptr);
            return nullptr;
        }
        ScriptEngine* e = of(udata);
        char* b = static_cast<char*>(ptr) - kHeader;
        size_t old = 0;
        std::memcpy(&old, b, sizeof old);
        // Only growth of the footprint asks for leave, so a heap at its bound can still shrink
        // blocks. With a 16-byte header and an 8-byte size_t, 25 and 40 bytes both count as 64,
        // and going from one to the other asks nothing.
        if (footprint(size) > footprint(old) && !admit(e, footprint(size) - footprint(old)))
            return nullptr;
        auto* nb = static_cast<char*>(std::realloc(b, size + kHeader));
        // A failed realloc leaves the old block alive with its size word and its share of m_bytes,
        // so nothing is changed here.
        if (!nb)
            return nullptr;
        std::memcpy(nb, &size, sizeof size);
        e->m_bytes = e->m_bytes - footprint(old) + footprint(size);
        return nb + kHeader;
    }
    // The engine comes here for errors no protected call catches and does not allow a return, so
    // the program ends.
    [[noreturn]] static void fatal(void*, const char* msg) { qFatal("script engine: %s", msg); }

    // True stops the running script; it must stay true until the run has unwound.
    static int timedOut(void* udata)
    {
        ScriptEngine* e = of(udata);
        // Work outside begin and finish, such as property writes and compiling, is not
        // interrupted.
        if (!e->m_timed)
            return 0;
        // A memory bound also takes effect here: once admit or put has marked it, the next check
        // stops the script.
        if (e->m_passed != Passed::None)
            return 1;
        // Time adds up over the runs since setLimits: with a limit of 10000 ms and 9990 already
        // spent, this run is stopped once it passes 10 ms. A limit of 0 or less means none.
        if (e->m_limitMs > 0 && e->m_spent + (Clock::now() - e->m_runStart) > std::chrono::milliseconds(e->m_limitMs)) {
            e->m_passed = Passed::Time;
            return 1;
        }
        return 0;
    }

    // A protected property write: a script may have frozen the object or put a setter there.
    struct Write {
        // Null stands for the global object.
        void* object;
        const QByteArray* key;
        // Either value or variant is set: write looks at value first and reads variant only when
        // value is null. The pointers are borrowed for the one call.
        const ScriptValue* value;
        const QVariant* variant;
    };
    static duk_ret_t write(duk_context* ctx, void* udata)
    {
        const Write& w = *static_cast<const Write*>(udata);
        if (w.object)
            duk_push_heapptr(ctx, w.object);
        else
            duk_push_global_object(ctx);
        if (w.value) {
            switch (w.value->kind) {
            case ScriptValue::Number: duk_push_number(ctx, w.value->n); break;
            case ScriptValue::Boolean: duk_push_boolean(ctx, w.value->b); break;
            case ScriptValue::String: pushString(ctx, w.value->s); break;
            }
        } else {
            pushVariant(ctx, *w.variant);
        }
        // The object lies just below the value, which the put takes off the stack. Returning 0
        // means no result, and duk_safe_call then leaves undefined for put to pop.
        duk_put_prop_lstring(ctx, -2, w.key->constData(), size_t(w.key->size()));
        return 0;
    }
};

} // namespace brevant::report

// C linkage and a place outside the namespace let C code call it by name; udata must be the engine
// pointer given to duk_create_heap.
extern "C" int brevant_script_timeout(void* udata)
{
    return brevant::report::ScriptEngine::Access::timedOut(udata);
}

namespace brevant::report {

ScriptEngine::ScriptEngine()
{
    // The heap keeps this pointer for its callbacks, so the engine must stay at its address while
    // the heap lives. Allocations start inside this very call, so the members that the callbacks
    // use need their values before it.
    m_ctx = duk_create_heap(&Access::alloc, &Access::resize, &Access::release, this, &Access::fatal);
    if (!m_ctx)
        qFatal("script engine: no memory for a heap");
    duk_push_c_function(m_ctx, &formatFloat, 2);
    duk_put_global_string(m_ctx, "FormatFloat");
    // The prelude comes before any template code, so scripts find its methods in place. It leaves
    // one value on the stack, popped below.
    if (duk_peval_string(m_ctx, kPrelude) != DUK_EXEC_SUCCESS)
        qFatal("script engine: %s", duk_safe_to_string(m_ctx, -1));
    duk_pop(m_ctx);
}

ScriptEngine::~ScriptEngine()
{
    // Ends every Function and Object handle this engine has given out.
    duk_destroy_heap(m_ctx);
}

QByteArray ScriptEngine::key(const QString& name)
{
    // Callers keep the converted name and reuse it, sparing a conversion at each write; set
    // expects its key in this form.
    return toCesu8(name);
}

namespace {

// Keeps a value alive for as long as the heap, whatever the scripts do with their globals.
void* keep(duk_context* ctx, duk_idx_t i, unsigned& kept)
{
    // The raw pointer is valid only while something still refers to the value. The stash does so
    // out of the scripts' reach.
    void* p = duk_get_heapptr(ctx, i);
    duk_push_global_stash(ctx);
    // Pushing the stash moved the value one place down, so -1 must now be read as -2; an index
    // from the bottom is unchanged.
    duk_dup(ctx, i < 0 ? i - 1 : i);
    // Each kept value gets a number of its own, so none pushes an earlier one out of the stash.
    duk_put_prop_index(ctx, -2, kept++);
    duk_pop(ctx);
    return p;
}

} // namespace

ScriptEngine::Object ScriptEngine::addGlobalObject(const QString& name)
{
    duk_push_object(m_ctx);
    // Kept before it becomes a global: if a script assigns something else to the name, the handle
    // still leads to this object.
    void* p = keep(m_ctx, -1, m_kept);
    const QByteArray k = key(name);
    duk_put_global_lstring(m_ctx, k.constData(), size_t(k.size()));
    return p;
}

void ScriptEngine::set(Object object, const QByteArray& key, const ScriptValue& value)
{
    put(object, key, &value, nullptr);
}

void ScriptEngine::set(Object object, const QByteArray& key, const QVariant& value)
{
    put(object, key, nullptr, &value);
}

void ScriptEngine::put(Object object, const QByteArray& key, const ScriptValue* value, const QVariant* variant)
{
    // The write runs protected, and an error that is not about memory, such as one from a frozen
    // object, is dropped here.
    Access::Write w{object, &key, value, variant};
    m_guarded = true;
    // Cleared so that the test below speaks of this write alone.
    m_refused = false;
    // A value the heap had no room for must not leave the old one in its place unnoticed: the next
    // run fails at the memory bound.
    if (duk_safe_call(m_ctx, &Access::write, &w, 0, 1) != DUK_EXEC_SUCCESS && m_refused && m_passed == Passed::None)
        m_passed = Passed::Memory;
    m_refused = false;
    m_guarded = false;
    // duk_safe_call leaves one value in either case, the result or the error.
    duk_pop(m_ctx);
}

void ScriptEngine::setLimits(int milliseconds, int memoryMb)
{
    m_limitMs = milliseconds;
    // Widened before multiplying, since 4096 MB is 2^32 bytes and would not fit an int. 0 or less
    // turns the bound off.
    m_limitBytes = memoryMb > 0 ? (unsigned long long)memoryMb * 1024 * 1024 : 0;
    // A new budget starts here: the time used and any passed bound are forgotten. m_bytes stays,
    // because the heap still holds what earlier runs left in it.
    m_spent = {};
    m_passed = Passed::None;
}

namespace {

// The source as the engine reads it, with its first line at `line` so that the engine's line
// numbers are the file's.
QByteArray placed(const QString& source, int line)
{
    QByteArray b(qMax(line - 1, 0), '\n');
    b += toCesu8(source);
    return b;
}

} // namespace

ScriptEngine::Result ScriptEngine::run(const QString& source, const QString& file, int line)
{
    const QByteArray code = placed(source, line);
    // The compile call takes the file name from the top of the stack and leaves the function or
    // the error there instead.
    pushString(m_ctx, file);
    // A syntax error goes to finish without begin, so no time is counted for it.
    if (duk_pcompile_lstring_filename(m_ctx, 0, code.constData(), size_t(code.size())) != DUK_EXEC_SUCCESS)
        return finish(false);
    begin();
    const int rc = duk_pcall(m_ctx, 0);
    return finish(rc == DUK_EXEC_SUCCESS);
}

ScriptEngine::Function ScriptEngine::compile(const QString& expression, const QString& file, int line, QString* error)
{
    // The newline before the closing parenthesis keeps a trailing comment, as in `a + b // total`,
    // from swallowing it. The expression starts on the wrapper's first line, so its line numbers
    // hold.
    const QByteArray code = placed(QStringLiteral("(function(){ return (%1\n); })").arg(expression), line);
    pushString(m_ctx, file);
    // Evaluating the wrapper yields the function without running the expression in it. Text that
    // closes the wrapper early may compile and yet give something else, hence the last test.
    if (duk_pcompile_lstring_filename(m_ctx, DUK_COMPILE_EVAL, code.constData(), size_t(code.size())) != DUK_EXEC_SUCCESS
        || duk_pcall(m_ctx, 0) != DUK_EXEC_SUCCESS || !duk_is_function(m_ctx, -1)) {
        if (error)
            *error = QString::fromUtf8(duk_safe_to_string(m_ctx, -1));
        duk_pop(m_ctx);
        return nullptr;
    }
    // With the stash holding the function, the stack's copy can go and the handle stays usable for
    // any number of calls.
    void* f = keep(m_ctx, -1, m_kept);
    duk_pop(m_ctx);
    return f;
}

ScriptEngine::Result ScriptEngine::call(Function f)
{
    // The handle must come from compile on this same engine, as it points into its heap.
    duk_push_heapptr(m_ctx, f);
    begin();
    const int rc = duk_pcall(m_ctx, 0);
    return finish(rc == DUK_EXEC_SUCCESS);
}

void ScriptEngine::begin()
{
    // m_passed is deliberately not cleared, so a run started after a passed bound is stopped at
    // its first check. Every begin needs its finish, which ends the guarded and timed stretch.
    m_refused = false;
    m_guarded = true;
    m_timed = true;
    m_runStart = Clock::now();
}

ScriptEngine::Result ScriptEngine::finish(bool ok)
{
    // Expects the outcome on top of the stack, as the protected calls leave it, and pops it at the
    // end.
    Result r;
    r.ok = ok;
    // The value or the error is read under the same bounds: turning an object into text runs its script.
    duk_context* ctx = m_ctx;
    if (ok) {
        switch (duk_get_type(ctx, -1)) {
        case DUK_TYPE_NUMBER: r.value = double(duk_get_number(ctx, -1)); break;
        case DUK_TYPE_BOOLEAN: r.value = bool(duk_get_boolean(ctx, -1)); break;
        // Both leave r.value as it was created.
        case DUK_TYPE_UNDEFINED:
        case DUK_TYPE_NULL: break;
        case DUK_TYPE_STRING:
            // The engine files symbols under strings, but their bytes are internal, so they take
            // the conversion below.
            if (!duk_is_symbol(ctx, -1)) {
                r.value = stringAt(ctx, -1);
                break;
            }
            [[fallthrough]];
        // Replaces the value by its text, so an array [1, 2] gives "1,2"; if its toString throws,
        // the text is that of the error.
        default: duk_safe_to_string(ctx, -1); r.value = stringAt(ctx, -1);
        }
    } else {
        // Only Error objects carry a line. After `throw "x"` r.line is left alone, and
        // loadFromData falls back on the script's own line.
        if (duk_is_error(ctx, -1)) {
            duk_get_prop_string(ctx, -1, "lineNumber");
            r.line = duk_is_number(ctx, -1) ? int(duk_get_int(ctx, -1)) : 0;
            duk_pop(ctx);
        }
        duk_safe_to_string(ctx, -1);
        r.error = stringAt(ctx, -1);
    }
    duk_pop(ctx);
    // Added up after the conversion to text, so the time a toString takes is counted. After a
    // failed compile m_timed is false and nothing is added.
    if (m_timed) {
        m_spent += Clock::now() - m_runStart;
        m_timed = false;
    }
    m_guarded = false;
    // A failed run that was refused memory is put down to the memory bound. A refusal that
    // collecting garbage made good does not count when the run succeeds.
    if (!ok && m_refused && m_passed == Passed::None)
        m_passed = Passed::Memory;
    m_refused = false;
    // Filled in whenever a bound has been passed, even with ok true, and again for each later
    // result until setLimits.
    switch (m_passed) {
    case Passed::Time: r.limit = QStringLiteral("el límite de tiempo de %1 ms").arg(m_limitMs); break;
    case Passed::Memory: r.limit = QStringLiteral("el límite de memoria de %1 MB").arg(m_limitBytes / (1024 * 1024)); break;
    case Passed::None: break;
    }
    return r;
}

} // namespace brevant::report
