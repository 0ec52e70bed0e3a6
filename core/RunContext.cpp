/*
 * Writes a run's files through its output, routes its messages to its sink or to showMessage,
 * keeps the run's latest remap tables and holds the editor's shared context.
 */
#include "RunContext.h"

#include "Procs.h"

std::unique_ptr<TOutputFile> TRunContext::createFile(const QString &fileName) const
{
    return CreateOutputFile(fileName, Output);
}

MsgAnswer TRunContext::message(const QString &text, const QString &caption, MsgIcon icon,
                               MsgButtons buttons) const
{
    return Messages ? Messages(text, caption, icon, buttons)
                    : showMessage(text, caption, icon, buttons);
}

TRemapTable TRemapCache::table(const TColorMap &palette, const TColorMap &colorMap)
{
    for (const Recent &entry : m_recent) {
        if (entry.palette == palette && entry.colorMap == colorMap)
            return entry.table;
    }
    TRemapTable table;
    BuildRemapTable(palette, colorMap, table);
    // Four entries at most, newest in front; a found table is not moved forward, so the table
    // built longest ago is dropped first.
    if (m_recent.size() == RecentCount)
        m_recent.pop_back();
    m_recent.push_front({palette, colorMap, table});
    return table;
}

TRunContext &DefaultRunContext()
{
    static TRunContext context;
    return context;
}
