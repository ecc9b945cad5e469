#include "ipc/lineframer.h"

void LineFramer::clear()
{
    m_buffer.clear();
    m_scanFrom = 0;
    m_discarding = false;
    m_feeding = false;
    ++m_generation;
}
