/*
 * Adapts QString text to the UTF-8 line writer, producing error and warn lines with a message
 * field.
 */
#include "helper/output_lines.h"

std::string to_utf8(const QString &text)
{
    return text.toStdString();
}

void emit_error(const QString &text, const QString &trace)
{
    emit_error_line(to_utf8(text), to_utf8(trace));
}

void emit_warn(const QString &text)
{
    Json message;
    message["type"] = "warn";
    message["message"] = to_utf8(text);
    emit(message);
}
