#!/usr/bin/env python3
"""Makes the man pages of celwright and celwright-cli and the bash completion of celwright-cli
from the tool's own help (`celwright-cli --help-all`), so that they say what --help says.

    scripts/make_cli_docs.py CELWRIGHT_CLI OUT_DIR

writes OUT_DIR/celwright-cli.1.gz, OUT_DIR/celwright.1.gz and OUT_DIR/celwright-cli (the
completion). Only the kinds of file each command takes, which the help gives in words, are
listed here; a command that the help names and this list does not stops the script.
"""

import gzip
import os
import re
import subprocess
import sys

# The files each command's arguments complete to: extensions, or "dir" for folders. A command
# with commands of its own ("gob list") is named with them.
FILE_KINDS = {
    "info": ["mat"],
    "render": ["mat", "bmp", "png"],
    "convert": ["mat", "bmp", "png", "cws"],
    "check": ["mat", "gob", "goo", "dir"],
    "thumbnail": ["mat", "png"],
    "gob": [],
    "gob list": ["gob", "goo"],
    "gob extract": ["gob", "goo"],
    "gob pack": ["gob", "goo", "dir"],
}
# What an option's value completes to, by the placeholder in its help.
VALUE_KINDS = {"FILE.cmp": ["cmp"], "DIR": ["dir"], "OUT": ["png", "bmp"]}

EDITOR_PAGE = """\
.SH NAME
celwright \\- editor for Jedi Knight MAT textures
.SH SYNOPSIS
.B celwright
.RI [ FILE ]
.SH DESCRIPTION
.B celwright
starts the Celwright editor, which builds and changes the texture files (MAT) of the game
Jedi Knight: textures from 256-colour BMP images, mipmap levels, per-cel transparency, the
view through the game's colour maps (CMP), build scripts (.cws) with their BMP files, and a
batch window that converts many files at once.
.PP
.I FILE
is a MAT file, a build script (.cws) or an 8-bit BMP to open; without it the editor starts
with a new texture. Only one editor runs at a time: a second start with a file hands the file
to the running editor and ends; one without a file ends at once.
.PP
Options \\(rs Associate makes .mat and .cws files open in the editor from the file manager for
the current user; an installed package does this for every user.
.SH FILES
.TP
.I /usr/share/celwright/dflt.cmp
The default colour map, unless the options name another; the editor reads it through a link
beside its library in /usr/lib/\\fIARCH\\fR/celwright.
.TP
.I /usr/share/celwright/help/index.html
The user manual (F1 and Help \\(rs Contents), also through a link beside the library.
.TP
.I ~/.config/Lanternfield/Celwright.conf
The settings.
.SH EXIT STATUS
Always 0; a missing or damaged editor library is reported in a message box.
.SH SEE ALSO
.BR celwright-cli (1)
"""


def roff(text):
    """Text as roff: backslashes escaped, and a line that starts with . or ' kept as text."""
    text = text.replace("\\", "\\e").replace("-", "\\-")
    return "\n".join(("\\&" + line) if line[:1] in (".", "'") else line
                     for line in text.split("\n"))


def sections(block):
    """A command's help: (usage, description lines, [(option, text)], [(argument, text)])."""
    lines = block.rstrip("\n").split("\n")
    usage = lines[0][len("Usage: "):]
    description, options, arguments = [], [], []
    target = description
    for line in lines[1:]:
        if line == "Options:":
            target = options
        elif line == "Arguments:":
            target = arguments
        elif target is description:
            description.append(line)
        elif re.match(r"^  \S", line):
            name, _, text = line.strip().partition("  ")
            target.append([name, text.strip()])
        elif line.strip():
            target[-1][1] += " " + line.strip()
    while description and not description[-1]:
        description.pop()
    return usage, description, options, arguments


def paragraphs(lines):
    """Description lines as roff: indented lines (examples, lists) verbatim, the rest filled."""
    out, verbatim = [], False
    for line in lines:
        if not line:
            if verbatim:
                out.append(".fi")
                verbatim = False
            out.append(".PP")
        elif line.startswith(" "):
            if not verbatim:
                out.append(".nf")
                verbatim = True
            out.append(roff(line))
        else:
            out.append(roff(line))
    if verbatim:
        out.append(".fi")
    return out


def entries(pairs):
    out = []
    for name, text in pairs:
        out += [".TP", "\\fB" + roff(name) + "\\fR", roff(text)]
    return out


def cli_page(blocks, version):
    top_usage, top_description, top_options, _ = sections(blocks[0])
    summary = top_description[0].rstrip(".")
    out = ['.TH CELWRIGHT\\-CLI 1 "" "celwright %s" "User Commands"' % version,
           ".SH NAME", "celwright\\-cli \\- " + roff(summary),
           ".SH SYNOPSIS", ".nf"]
    out += [roff(sections(b)[0]) for b in blocks[1:]]
    # The paragraph on exit codes gets a section of its own.
    kept, exit_codes, paragraph = [], [], []
    for line in top_description + [""]:
        if line:
            paragraph.append(line)
            continue
        if paragraph and paragraph[0].startswith("Exit codes:"):
            exit_codes = [" ".join(paragraph)[len("Exit codes:"):].strip()]
        elif paragraph:
            kept += paragraph + [""]
        paragraph = []
    out += [".fi", ".SH DESCRIPTION"]
    out += paragraphs(kept[:-1])
    out += [".SH OPTIONS"] + entries(top_options)
    out += [".SH COMMANDS"]
    for block in blocks[1:]:
        usage, description, options, arguments = sections(block)
        out += [".SS " + roff(usage.split(" [")[0]), ".nf", roff(usage), ".fi", ".PP"]
        out += paragraphs(description)
        out += [".PP", "Options:", ".RS"] + entries(options) + [".RE"]
        if arguments:
            out += [".PP", "Arguments:", ".RS"] + entries(arguments) + [".RE"]
    out += [".SH EXIT STATUS"] + [roff(t) for t in exit_codes]
    out += [".SH SEE ALSO", ".BR celwright (1)", ""]
    return "\n".join(out)


def command_name(usage):
    """The command a usage line is of: the words between the program and its options."""
    words = usage.split()[1:]
    return " ".join(words[:words.index("[options]")] if "[options]" in words else words[:1])


def completion(blocks):
    commands, cases, subcommands = [], [], {}
    for block in blocks[1:]:
        usage, _, options, _ = sections(block)
        command = command_name(usage)
        if command not in FILE_KINDS:
            sys.exit("make_cli_docs.py: no file kinds for the command '%s'" % command)
        if " " in command:
            parent, child = command.split(" ", 1)
            subcommands.setdefault(parent, []).append(child)
        else:
            commands.append(command)
        words, values = [], []
        for name, _ in options:
            placeholder = re.search(r"<([^>]+)>", name)
            names = re.findall(r"--?[\w-]+", name.split("<")[0])
            words += names
            if placeholder:
                value = placeholder.group(1)
                if "|" in value:
                    reply = 'COMPREPLY=($(compgen -W "%s" -- "$cur"))' % value.replace("|", " ")
                elif value in VALUE_KINDS:
                    reply = files_reply(VALUE_KINDS[value])
                else:
                    reply = "COMPREPLY=()"
                values.append("            %s) %s; return ;;" % ("|".join(names), reply))
        cases.append("        \"%s\")\n            case $prev in\n%s\n            esac\n"
                     "            opts=\"%s\"\n            kinds=\"%s\" ;;"
                     % (command, "\n".join(values) or "            *) ;;", " ".join(words),
                        " ".join(FILE_KINDS[command])))
    parents = ["        %s)\n            if [ \"$cword\" -eq 2 ]; then\n"
               "                COMPREPLY=($(compgen -W \"%s -h --help\" -- \"$cur\"))\n"
               "                return\n            fi\n            command+=\" ${words[2]}\" ;;"
               % (parent, " ".join(children)) for parent, children in subcommands.items()]
    return COMPLETION % {"commands": " ".join(commands), "cases": "\n".join(cases),
                         "parents": "\n".join(parents) or "        *) ;;"}


def files_reply(kinds):
    return "_celwright_cli_files \"%s\"" % " ".join(kinds)


COMPLETION = """\
# bash completion for celwright-cli, made from its --help by scripts/make_cli_docs.py.

# Files of the given kinds (extensions in lower or upper case, or "dir") and folders to go into.
# bash-completion turns extglob on.
_celwright_cli_files()
{
    local kind glob=
    for kind in $1; do
        [ "$kind" = dir ] && continue
        glob+="${glob:+|}$kind|${kind^^}"
    done
    local IFS=$'\\n'
    if [ -n "$glob" ]; then
        COMPREPLY=($(compgen -f -X "!*.@($glob)" -- "$cur") $(compgen -d -- "$cur"))
    else
        COMPREPLY=($(compgen -d -- "$cur"))
    fi
}

_celwright_cli()
{
    local cur prev words cword
    _init_completion -n = || return
    if [ "$cword" -eq 1 ]; then
        COMPREPLY=($(compgen -W "%(commands)s -h --help --help-all -V --version" -- "$cur"))
        return
    fi
    local opts kinds command=${words[1]}
    # A command with commands of its own is completed as "command subcommand".
    case $command in
%(parents)s
    esac
    case $command in
%(cases)s
        *) return ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$opts" -- "$cur"))
    else
        _celwright_cli_files "$kinds"
    fi
}
complete -o filenames -F _celwright_cli celwright-cli
"""


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: make_cli_docs.py CELWRIGHT_CLI OUT_DIR")
    cli, out_dir = sys.argv[1], sys.argv[2]
    env = dict(os.environ, LC_ALL="C.UTF-8", QT_QPA_PLATFORM="offscreen")
    help_all = subprocess.run([cli, "--help-all"], check=True, capture_output=True, text=True,
                              env=env).stdout
    version = subprocess.run([cli, "--version"], check=True, capture_output=True, text=True,
                             env=env).stdout.split()[-1]
    blocks = ["Usage: " + b for b in help_all.split("Usage: ") if b.strip()]
    os.makedirs(out_dir, exist_ok=True)
    editor = '.TH CELWRIGHT 1 "" "celwright %s" "User Commands"\n' % version + EDITOR_PAGE
    for name, text in (("celwright-cli.1.gz", cli_page(blocks, version)),
                       ("celwright.1.gz", editor)):
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(gzip.compress(text.encode("utf-8"), 9, mtime=0))
    with open(os.path.join(out_dir, "celwright-cli"), "w", encoding="utf-8") as f:
        f.write(completion(blocks))


if __name__ == "__main__":
    main()
