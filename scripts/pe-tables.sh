# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright (C) 2026 The Brastovinaradio authors
# Readers of a PE DLL's tables as `objdump -p` prints them, for the table
# checks; sourced. Each takes objdump's whole output as its first argument.

# The Windows system DLLs a DLL we ship may import from.
pe_system_dlls='KERNEL32|USER32|GDI32|msvcrt'

# Exported names, sorted: the name column of the "[Ordinal/Name Pointer] Table".
pe_exports() {
  sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$1" | sed -n 's/^\s*\[ *[0-9]*\] //p' | sort
}

# The DLL's own name, as its export directory records it.
pe_export_name() {
  sed -n 's/^Name \s*[0-9a-f]* //p' <<<"$1"
}

# The DLLs it imports from, one a line.
pe_imported_dlls() {
  sed -n 's/^\s*DLL Name: //p' <<<"$1"
}

# The import lines of one DLL: "vma hint name" for an import by name, fewer
# fields for one by ordinal only.
pe_import_lines() {
  sed -n "/DLL Name: $2\$/,/^\$/p" <<<"$1" | tail -n +3 | sed '/^\s*$/d'
}

# The functions imported by name from one DLL.
pe_import_names() {
  awk 'NF >= 3 && $1 ~ /^[0-9a-f]+$/ { print $3 }' <<<"$(pe_import_lines "$1" "$2")"
}
