#include "batch/DataModule.h"

#include "app/core/Error.h"

#include <cstdio>

namespace brevant {

TDataModuleBrevantInvoice::TDataModuleBrevantInvoice(Prompts& prompts, SettingsStore settings)
    : m_prompts(prompts), m_settings(std::move(settings))
{
}

TDataModuleBrevantInvoice::~TDataModuleBrevantInvoice()
{
    saveLog();
}

void TDataModuleBrevantInvoice::start()
{
    if (m_started)
        return;
    m_started = true;
}

void TDataModuleBrevantInvoice::saveLog()
{
    try {
        gLog.saveTo(RunLog::defaultFile());
    } catch (const Error& e) {
        std::fprintf(stderr, "%s\n", e.message().toLocal8Bit().constData());
    }
}

} // namespace brevant
