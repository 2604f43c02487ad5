#pragma once

#include "helper/line_writer.h"

#include <QString>

#include <string>

// Shorthands for the two free-text line types.
void emit_error(const QString &message, const QString &trace = QString());
void emit_warn(const QString &message);

std::string to_utf8(const QString &text);
