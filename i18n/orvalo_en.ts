<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_GB" sourcelanguage="ru_RU">
<context>
    <name>BatchMode</name>
    <message>
        <source>Файлов: %1 из %2, байт: %3 из %4</source>
        <translation>Files: %1 of %2, bytes: %3 of %4</translation>
    </message>
    <message>
        <source>Входной файл  </source>
        <translation>Input file  </translation>
    </message>
    <message>
        <source>Выходной файл </source>
        <translation>Output file </translation>
    </message>
    <message>
        <source>Записей в базе: </source>
        <translation>Records in the database: </translation>
    </message>
    <message>
        <source>ожидание базы данных…</source>
        <translation>waiting for the database…</translation>
    </message>
    <message>
        <source>Использование: orvalo [FILE]
       orvalo --convert INPUT... [--output PATH | --output-dir DIR] [-j N]
              [--input-type ebcdic|ascii]
              [--output-type text|binary|csv|jsonl|sqlite] [--replace]
              [--separator TEXT | --tab] [--plain] [--tables DIR] [--quiet]
              [--mask-numbers N | --pseudonymize KEYFILE]
       orvalo --check INPUT... [--report human|json|html] [--input-type ebcdic|ascii]
              [-j N] [--tables DIR] [--no-duplicates]
              [--mask-numbers N | --pseudonymize KEYFILE]
       orvalo --diff A B [--report human|json|html] [--input-type ebcdic|ascii]
              [--tables DIR]
       orvalo --new-key KEYFILE
       orvalo --watch INBOX ...   (приём файлов из папки: orvalo --watch --help)

Без --convert, --check и --diff открывается окно преобразователя, с FILE в качестве
входного файла.

  --convert INPUT...   преобразовать каждый INPUT, файл блоков записей по 2048 байт;
                       &quot;-&quot; (единственный вход) читает стандартный ввод (с --output)
  --output PATH        выходной файл единственного входа; &quot;-&quot; - стандартный вывод;
                       для sqlite - одна база для всех входов
                       (по умолчанию: в папке INPUT, имя INPUT до первой
                       &quot;.&quot;, затем .txt для текста, .asc для EBCDIC в двоичный
                       ASCII, .ebs для ASCII в двоичный EBCDIC, .csv, .jsonl
                       или .sqlite)
  --output-dir DIR     все выходные файлы в DIR, с такими же именами
  -j, --jobs N         преобразовывать до N файлов одновременно (по умолчанию:
                       по числу процессоров)
  --input-type TYPE    ebcdic (по умолчанию) или ascii
  --output-type TYPE   text (по умолчанию), binary (другая кодировка) или
                       форматированные поля в виде csv (RFC 4180), jsonl (JSON
                       Lines) или sqlite (таблицы files и records)
  --replace            sqlite: заменить файл, который уже есть в базе
  --separator TEXT     текст между полями строки (по умолчанию &quot;*&quot;; может быть
                       пустым)
  --tab                TAB между полями
  --plain              поля как есть, без оформления дат, времени и hex
                       (разделитель и --plain влияют только на текстовые строки:
                       строки csv, jsonl и sqlite всегда содержат
                       форматированные поля)
  --tables DIR         папка файлов ebcdic-ascii и ascii-ebcdic
                       (по умолчанию: текущая папка, затем установленная
                       share/orvalo, затем папка программы)
  -q, --quiet          сообщать только об отказах
  --check INPUT...     проверить каждый INPUT и вывести отчёт в стандартный вывод:
                       счётчики, записи по датам и записи с ошибками
  --diff A B           сравнить два файла по записям: по месту (позиции и
                       различающиеся поля) и по содержимому (записи одного файла,
                       которых нет в другом, где бы они ни стояли); код
                       завершения 0, если записи совпадают по месту, 1, если
                       различаются, 2, если файл не читается
  --no-duplicates      --check: не искать записи, встречающиеся больше одного
                       раза в файле или в разных файлах (&quot;повтор записи&quot;)
  --report FORMAT      human (по умолчанию), json или html
  --mask-numbers N     текстовые выходы и отчёты проверки: в полях 3 и 4 каждая
                       цифра номера после первых N заменяется на &quot;X&quot;
  --pseudonymize KEYFILE
                       текстовые выходы и отчёты проверки: номера полей 3 и 4
                       заменяются токенами из стольких же цифр, одинаковыми для
                       одного номера при одном ключе и разными для разных номеров
                       одной длины (FF1 над AES-256); номерам короче 6 цифр мало
                       значений, чтобы скрыться за токеном, им лучше подходит
                       --mask-numbers; KEYFILE должен быть доступен только
                       владельцу (режим 0600)
  --new-key KEYFILE    записать новый случайный ключ (32 байта, режим 0600) в
                       KEYFILE, которого ещё не должно быть
  --lang ru|en         язык окна, отчётов и сообщений (по умолчанию - язык
                       рабочего стола: английский, если он стоит там раньше
                       русского, иначе русский)
  --help, --version    этот текст; версия

Код завершения: 0, если все файлы преобразованы (или исправны), 1, если хотя бы
один не преобразован (или с ошибками), 2 при ошибке в аргументах. Ход работы
выводится в стандартный поток ошибок, когда это терминал.

Примеры:
  orvalo --convert /data/in/*.cdr --output-dir /data/out -j 4
  orvalo --convert - --output - --output-type binary &lt; day.cdr &gt; day.asc
  orvalo --check /data/in/*.cdr --report html &gt; check.html
  orvalo --diff day.cdr day-again.cdr
  orvalo --convert /data/in/*.cdr --output-type sqlite --output calls.sqlite
</source>
        <translation>Usage: orvalo [FILE]
       orvalo --convert INPUT... [--output PATH | --output-dir DIR] [-j N]
              [--input-type ebcdic|ascii]
              [--output-type text|binary|csv|jsonl|sqlite] [--replace]
              [--separator TEXT | --tab] [--plain] [--tables DIR] [--quiet]
              [--mask-numbers N | --pseudonymize KEYFILE]
       orvalo --check INPUT... [--report human|json|html] [--input-type ebcdic|ascii]
              [-j N] [--tables DIR] [--no-duplicates]
              [--mask-numbers N | --pseudonymize KEYFILE]
       orvalo --diff A B [--report human|json|html] [--input-type ebcdic|ascii]
              [--tables DIR]
       orvalo --new-key KEYFILE
       orvalo --watch INBOX ...   (the intake of a folder&apos;s files: orvalo --watch --help)

Without --convert, --check or --diff the converter window opens, with FILE chosen as
input.

  --convert INPUT...   convert each INPUT, a file of 2048-byte call-record blocks;
                       &quot;-&quot; alone reads standard input (with --output)
  --output PATH        output file of a single input; &quot;-&quot; for standard output;
                       with sqlite, one database for every input
                       (default: in INPUT&apos;s folder, INPUT&apos;s name up to its
                       first &quot;.&quot;, then .txt for text, .asc for EBCDIC to
                       binary ASCII, .ebs for ASCII to binary EBCDIC, .csv,
                       .jsonl or .sqlite)
  --output-dir DIR     every output in DIR, named as above
  -j, --jobs N         convert up to N files at once (default: the processors)
  --input-type TYPE    ebcdic (default) or ascii
  --output-type TYPE   text (default), binary (the other character set), or the
                       formatted fields as csv (RFC 4180), jsonl (JSON Lines) or
                       sqlite (tables files and records)
  --replace            sqlite: replace a file the database already holds
  --separator TEXT     text between fields of a line (default &quot;*&quot;; may be empty)
  --tab                a TAB between fields
  --plain              fields as they stand, without date, time and hex notation
                       (the separator and --plain shape text lines only: csv,
                       jsonl and sqlite rows always hold the formatted fields)
  --tables DIR         folder of the files ebcdic-ascii and ascii-ebcdic
                       (default: the current directory, else the installed
                       share/orvalo, else the program&apos;s folder)
  -q, --quiet          report failures only
  --check INPUT...     check each INPUT and report on standard output: counts,
                       records per date, and the records with problems
  --diff A B           compare two files record by record: by place (the slots
                       and the fields that differ) and by content (records of
                       one file that the other lacks, wherever they stand);
                       exit status 0 when the records are the same at the same
                       places, 1 when they differ, 2 when a file cannot be read
  --no-duplicates      --check: do not look for records that occur more than once
                       within or across the files (&quot;repeated record&quot;)
  --report FORMAT      human (default), json or html
  --mask-numbers N     text outputs and check reports: in fields 3 and 4 every
                       digit after the first N of the number becomes &quot;X&quot;
  --pseudonymize KEYFILE
                       text outputs and check reports: the numbers of fields 3
                       and 4 become tokens of as many digits, the same for the
                       same number under the same key and different for
                       different numbers of one length (FF1 over AES-256);
                       numbers of fewer than 6 digits have too few values to
                       hide behind a token, --mask-numbers suits them better;
                       KEYFILE must be private to its owner (mode 0600)
  --new-key KEYFILE    write a new random key (32 bytes, mode 0600) to KEYFILE,
                       which must not exist
  --lang ru|en         the language of the window, the reports and the messages
                       (default: the desktop&apos;s: English when it comes before
                       Russian there, else Russian)
  --help, --version    this text; the version

Exit status: 0 when every file was converted (or is sound), 1 when any failed
(or has a problem), 2 for a usage error. Progress goes to standard error when it
is a terminal.

Examples:
  orvalo --convert /data/in/*.cdr --output-dir /data/out -j 4
  orvalo --convert - --output - --output-type binary &lt; day.cdr &gt; day.asc
  orvalo --check /data/in/*.cdr --report html &gt; check.html
  orvalo --diff day.cdr day-again.cdr
  orvalo --convert /data/in/*.cdr --output-type sqlite --output calls.sqlite
</translation>
    </message>
</context>
<context>
    <name>FormRules</name>
    <message>
        <source>Записей: %1</source>
        <translation>Records: %1</translation>
    </message>
    <message>
        <source>Блоков: %1</source>
        <translation>Blocks: %1</translation>
    </message>
    <message>
        <source>Завершение преобразования !</source>
        <translation>The conversion has ended.</translation>
    </message>
    <message>
        <source>Возникла ошибка или отказ от преобразования !</source>
        <translation>The conversion failed or was stopped.</translation>
    </message>
    <message>
        <source>Ошибок при преобразовании не обнаружено !</source>
        <translation>The conversion ran without errors.</translation>
    </message>
    <message numerus="yes">
        <source>Размер: %n байт</source>
        <translation>
            <numerusform>Size: %n byte</numerusform>
            <numerusform>Size: %n bytes</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>Intake</name>
    <message>
        <source>%1 - не папка</source>
        <translation>%1 is not a folder</translation>
    </message>
    <message>
        <source>%1 принадлежит другой учётной записи (uid %2): удалите её, и приём создаст свою</source>
        <translation>%1 belongs to another account (uid %2): remove it, and the intake makes its own</translation>
    </message>
    <message>
        <source>%1 доступна для записи другим: выполните chmod go-w</source>
        <translation>%1 may be written by others: chmod go-w it</translation>
    </message>
    <message>
        <source>входной папки %1 нет</source>
        <translation>the inbox %1 does not exist</translation>
    </message>
    <message>
        <source>входная папка %1 - не папка</source>
        <translation>the inbox %1 is not a folder</translation>
    </message>
    <message>
        <source>входную папку %1 не удаётся открыть: %2</source>
        <translation>the inbox %1 cannot be opened: %2</translation>
    </message>
    <message>
        <source>папка %1</source>
        <translation>the folder %1</translation>
    </message>
    <message>
        <source>не удаётся создать: %1: %2</source>
        <translation>cannot make %1: %2</translation>
    </message>
    <message>
        <source>%1 - не папка (ссылка или файл): удалите её, и приём её создаст</source>
        <translation>%1 is not a folder (a link, or a file): remove it, and the intake makes it</translation>
    </message>
    <message>
        <source>%1 не удаётся открыть: %2</source>
        <translation>%1 cannot be opened: %2</translation>
    </message>
    <message>
        <source>приём из %1 (файлов там: %2)</source>
        <translation>watching %1 (%2 files there)</translation>
    </message>
    <message>
        <source>остановлен: %1</source>
        <translation>stopped: %1</translation>
    </message>
    <message>
        <source>остановлен</source>
        <translation>stopped</translation>
    </message>
    <message>
        <source>, но работает от имени %1: измените `user` или запустите от имени %2</source>
        <translation>, but it runs as %1: change `user` or run it as %2</translation>
    </message>
    <message>
        <source>входная папка %1</source>
        <translation>the inbox %1</translation>
    </message>
    <message>
        <source>дайте другому экземпляру другую входную папку</source>
        <translation>give the other instance another inbox</translation>
    </message>
    <message>
        <source>папка выходных файлов</source>
        <translation>the output folder</translation>
    </message>
    <message>
        <source>папка отчётов</source>
        <translation>the report folder</translation>
    </message>
    <message>
        <source>не удаётся создать: %1 %2</source>
        <translation>cannot make %1 %2</translation>
    </message>
    <message>
        <source>%1 - это входная папка: её файлы были бы взяты как входные</source>
        <translation>%1 is the inbox: its files would be taken</translation>
    </message>
    <message>
        <source>счётчики %1 во входной папке: их взяли бы как входной файл</source>
        <translation>the metrics %1 are in the inbox: they would be taken</translation>
    </message>
    <message>
        <source>база данных %1 во входной папке: её взяли бы как входной файл</source>
        <translation>the database %1 is in the inbox: it would be taken</translation>
    </message>
    <message>
        <source>папка базы данных</source>
        <translation>the database&apos;s folder</translation>
    </message>
    <message>
        <source>%1 %2 доступна для записи другим: выполните chmod go-w или выберите другую</source>
        <translation>%1 %2 may be written by others: chmod go-w it, or choose another</translation>
    </message>
    <message>
        <source>не удаётся открыть состояние %1: %2</source>
        <translation>cannot open the state %1: %2</translation>
    </message>
    <message>
        <source>состояние %1</source>
        <translation>the state %1</translation>
    </message>
    <message>
        <source>дайте этому экземпляру другое --state</source>
        <translation>give this one another --state</translation>
    </message>
    <message>
        <source>ожидание состояния %1, которое держит другая программа</source>
        <translation>waiting for the state %1, which another program holds</translation>
    </message>
    <message>
        <source>%1 - уже у другого приёма (процесс %2): остановите его или %3</source>
        <translation>%1 is in use by another intake (process %2): stop it, or %3</translation>
    </message>
    <message>
        <source>%1 - уже у другого приёма: остановите его или %2</source>
        <translation>%1 is in use by another intake: stop it, or %2</translation>
    </message>
    <message>
        <source>состояние %1: %2</source>
        <translation>the state %1: %2</translation>
    </message>
    <message>
        <source>%1 берётся заново: его приём был прерван</source>
        <translation>taking %1 again: it was interrupted</translation>
    </message>
    <message>
        <source>ушёл из входной папки или изменился до конца приёма</source>
        <translation>left the inbox or changed before it was done</translation>
    </message>
    <message>
        <source>%1 оставлен: он ушёл из входной папки до конца приёма</source>
        <translation>abandoned %1: it left the inbox before it was done</translation>
    </message>
    <message>
        <source>удалён незаконченный выход %1</source>
        <translation>discarded the unfinished output %1</translation>
    </message>
    <message>
        <source>не удаётся удалить незаконченный выход %1: %2</source>
        <translation>cannot discard the unfinished output %1: %2</translation>
    </message>
    <message>
        <source>события потеряны; просматриваются все файлы</source>
        <translation>events were lost; looking at every file</translation>
    </message>
    <message>
        <source>поток не продвигается уже %1 с; сторожевому таймеру больше не сообщается, что служба жива</source>
        <translation>a worker has made no progress for %1 s; the watchdog is no longer told it is alive</translation>
    </message>
    <message>
        <source>не удаётся записать счётчики %1: %2</source>
        <translation>cannot write the metrics %1: %2</translation>
    </message>
    <message>
        <source>принято %1 (записей: %2), повторов %3, неудач %4; ждут %5, в работе %6</source>
        <translation>done %1 (%2 records), duplicates %3, failed %4; waiting %5, in progress %6</translation>
    </message>
    <message>
        <source>сбой базы состояния: %1</source>
        <translation>the state database failed: %1</translation>
    </message>
    <message>
        <source>взят %1 (%2, SHA-256 %3)</source>
        <translation>taken %1 (%2, SHA-256 %3)</translation>
    </message>
    <message numerus="yes">
        <source>%n байт</source>
        <translation>
            <numerusform>%n byte</numerusform>
            <numerusform>%n bytes</numerusform>
        </translation>
    </message>
    <message>
        <source>не удаётся записать выход &quot;%1&quot;: %2</source>
        <translation>cannot write output &quot;%1&quot;: %2</translation>
    </message>
    <message>
        <source>содержимое %1, принятого %2</source>
        <translation>the content of %1 taken %2</translation>
    </message>
    <message>
        <source>%1 заменён во входной папке, пока был в работе; новый файл остаётся там и будет взят</source>
        <translation>%1 was replaced in the inbox while it was in progress; the new file stays there, to be taken</translation>
    </message>
    <message>
        <source>не удаётся удалить %1: %2</source>
        <translation>cannot remove %1: %2</translation>
    </message>
    <message>
        <source>не удаётся переместить %1 в %2: %3</source>
        <translation>cannot move %1 to %2: %3</translation>
    </message>
    <message>
        <source>не удаётся записать %1: %2</source>
        <translation>cannot write %1: %2</translation>
    </message>
    <message>
        <source>; удалён</source>
        <translation>; removed</translation>
    </message>
    <message>
        <source>; перемещён в %1</source>
        <translation>; moved to %1</translation>
    </message>
    <message>
        <source>принят %1: %2 в %3%4</source>
        <translation>done %1: %2 into %3%4</translation>
    </message>
    <message numerus="yes">
        <source>%n записей</source>
        <translation>
            <numerusform>%n record</numerusform>
            <numerusform>%n records</numerusform>
        </translation>
    </message>
    <message>
        <source>повтор %1: %2%3</source>
        <translation>duplicate %1: %2%3</translation>
    </message>
    <message>
        <source>не принят %1: %2%3</source>
        <translation>failed %1: %2%3</translation>
    </message>
    <message>
        <source>нет ни одного целого блока по %1 байт: это не файл записей или он оборван</source>
        <translation>no whole block of %1 bytes: not a call-record file, or one cut short</translation>
    </message>
    <message>
        <source>%1 после последнего целого блока: передача оборвалась?</source>
        <translation>%1 after the last whole block: was the transfer cut short?</translation>
    </message>
    <message>
        <source>заголовок первого блока - не заголовок файла записей (&quot;S12&quot; в %1): это файл записей такого типа?</source>
        <translation>its first block&apos;s header is no call-record header (&quot;S12&quot; in %1): is it a call-record file of this input type?</translation>
    </message>
    <message>
        <source>не удаётся записать отчёт %1: %2</source>
        <translation>cannot write the report %1: %2</translation>
    </message>
    <message>
        <source>изменился, пока читался</source>
        <translation>changed while it was read</translation>
    </message>
    <message>
        <source>повтор</source>
        <translation>a duplicate</translation>
    </message>
    <message>
        <source>ожидание базы данных %1</source>
        <translation>waiting for the database %1</translation>
    </message>
    <message>
        <source>ожидание %1, которое держит другая программа…</source>
        <translation>waiting for %1, which another program holds…</translation>
    </message>
    <message>
        <source>принято:     %1, %2</source>
        <translation>done:        %1, %2</translation>
    </message>
    <message numerus="yes">
        <source>%n файлов</source>
        <translation>
            <numerusform>%n file</numerusform>
            <numerusform>%n files</numerusform>
        </translation>
    </message>
    <message>
        <source>повторов:    %1</source>
        <translation>duplicates:  %1</translation>
    </message>
    <message>
        <source>неудач:      %1</source>
        <translation>failed:      %1</translation>
    </message>
    <message>
        <source>в работе:    %1</source>
        <translation>in progress: %1</translation>
    </message>
    <message>
        <source>последние неудачи:</source>
        <translation>last failures:</translation>
    </message>
    <message>
        <source>  (его содержимое потом принято)</source>
        <translation>  (its content was done later)</translation>
    </message>
    <message>
        <source>Использование: orvalo --watch INBOX --output-dir DIR [параметры]
       orvalo --watch INBOX --output-type sqlite --output DB [параметры]
       orvalo --watch --config FILE
       orvalo --watch-status --state DB | --config FILE

Берёт каждый законченный файл из INBOX и каждый, что придёт потом, ровно один раз:
преобразует его и перемещает в INBOX/done/ (файл с содержимым уже принятого - в
INBOX/duplicates/, неудавшийся - в INBOX/failed/ с NAME.why рядом).

  --output-type TYPE  text (по умолчанию), binary, csv, jsonl или sqlite
  --output-dir DIR    папка выходных файлов, с именами, как их даёт окно
  --output DB         база данных для --output-type sqlite
  --state DB          что принято (по умолчанию - база записей, иначе
                      orvalo-intake.sqlite в папке выходных файлов)
  --input-type TYPE   ebcdic (по умолчанию) или ascii
  --check             отчёт проверки каждого файла в --report-dir DIR
  --report FORMAT     human (по умолчанию), json или html
  --remove-done       удалять принятый файл, а не перемещать его
  -j, --jobs N        файлов в работе одновременно (по умолчанию - по числу
                      процессоров)
  --separator TEXT, --tab, --plain, --tables DIR, --mask-numbers N,
  --pseudonymize KEYFILE
                      как у --convert
  --config FILE       настройки, по одной &quot;ключ = значение&quot; в строке (inbox,
                      output-dir, ...)
  --user NAME         учётная запись, под которой надо работать (для службы)
  --metrics FILE      счётчики в текстовом формате Prometheus после каждого файла
  --quiet-alarm MIN   предупреждение, когда MIN минут не приходит ни одного файла

SIGTERM или SIGINT: файлы в работе заканчиваются, затем приём завершается.
Код завершения: 0 после остановки, 1, если продолжать нельзя (входная папка, выход
или состояние непригодны или заняты другим приёмом), 2 при неработающих настройках.
</source>
        <translation>Usage: orvalo --watch INBOX --output-dir DIR [options]
       orvalo --watch INBOX --output-type sqlite --output DB [options]
       orvalo --watch --config FILE
       orvalo --watch-status --state DB | --config FILE

Takes every complete file in INBOX, and every one that comes, exactly once:
converts it, then moves it to INBOX/done/ (a file with the content of one taken
before to INBOX/duplicates/, one that fails to INBOX/failed/ with NAME.why).

  --output-type TYPE  text (the default), binary, csv, jsonl or sqlite
  --output-dir DIR    where the file outputs go, named as the window names them
  --output DB         the database of --output-type sqlite
  --state DB          what was taken (default: the database of the records, else
                      orvalo-intake.sqlite in the output folder)
  --input-type TYPE   ebcdic (the default) or ascii
  --check             a check report of every file, in --report-dir DIR
  --report FORMAT     human (the default), json or html
  --remove-done       remove a file once done instead of moving it
  -j, --jobs N        files worked on at once (default: one per processor)
  --separator TEXT, --tab, --plain, --tables DIR, --mask-numbers N,
  --pseudonymize KEYFILE
                      as with --convert
  --config FILE       settings, one &quot;key = value&quot; a line (inbox, output-dir, ...)
  --user NAME         the account it must run under (a service&apos;s configuration)
  --metrics FILE      the counts in Prometheus&apos; text format, after every file
  --quiet-alarm MIN   a warning when no file has come for MIN minutes

SIGTERM or SIGINT: the files in progress are finished, then it exits.
Exit status: 0 once stopped, 1 when it cannot go on (the inbox, an output or the
state unusable, or held by another intake), 2 for settings that cannot work.
</translation>
    </message>
    <message numerus="yes">
        <source>%n мин не пришло ни одного файла: станция ещё передаёт?</source>
        <translation>
            <numerusform>no file has come for %n minute: is the exchange still delivering?</numerusform>
            <numerusform>no file has come for %n minutes: is the exchange still delivering?</numerusform>
        </translation>
    </message>
    <message>
        <source>в первых блоках повреждено больше половины записей (%1 из %2): это файл записей такого типа?</source>
        <translation>more than half of the records of its first blocks are damaged (%1 of %2): is it a call-record file of this input type?</translation>
    </message>
</context>
<context>
    <name>Reports</name>
    <message>
        <source>блок %1, заголовок, смещение %2</source>
        <translation>block %1, header, offset %2</translation>
    </message>
    <message>
        <source>блок %1, запись %2, смещение %3</source>
        <translation>block %1, record %2, offset %3</translation>
    </message>
    <message>
        <source>, поле %1</source>
        <translation>, field %1</translation>
    </message>
    <message>
        <source>%1: ошибка: %2</source>
        <translation>%1: error: %2</translation>
    </message>
    <message>
        <source>… и ещё %1</source>
        <translation>… and %1 more</translation>
    </message>
    <message>
        <source>даты:</source>
        <translation>dates:</translation>
    </message>
    <message>
        <source>повтор записи</source>
        <translation>repeated record</translation>
    </message>
    <message>
        <source>Записи по датам</source>
        <translation>Records by date</translation>
    </message>
    <message>
        <source>прочие</source>
        <translation>other</translation>
    </message>
    <message>
        <source>Январь</source>
        <translation>January</translation>
    </message>
    <message>
        <source>Февраль</source>
        <translation>February</translation>
    </message>
    <message>
        <source>Март</source>
        <translation>March</translation>
    </message>
    <message>
        <source>Апрель</source>
        <translation>April</translation>
    </message>
    <message>
        <source>Май</source>
        <translation>May</translation>
    </message>
    <message>
        <source>Июнь</source>
        <translation>June</translation>
    </message>
    <message>
        <source>Июль</source>
        <translation>July</translation>
    </message>
    <message>
        <source>Август</source>
        <translation>August</translation>
    </message>
    <message>
        <source>Сентябрь</source>
        <translation>September</translation>
    </message>
    <message>
        <source>Октябрь</source>
        <translation>October</translation>
    </message>
    <message>
        <source>Ноябрь</source>
        <translation>November</translation>
    </message>
    <message>
        <source>Декабрь</source>
        <translation>December</translation>
    </message>
    <message>
        <source>Прочие</source>
        <translation>Other</translation>
    </message>
    <message>
        <source>ru</source>
        <translation>en</translation>
    </message>
    <message>
        <source>Запись</source>
        <translation>Record</translation>
    </message>
    <message>
        <source>Файл</source>
        <translation>File</translation>
    </message>
    <message>
        <source>Блок</source>
        <translation>Block</translation>
    </message>
    <message>
        <source>Смещение</source>
        <translation>Offset</translation>
    </message>
    <message>
        <source>Показаны первые %1 из %2.</source>
        <translation>The first %1 of %2 are shown.</translation>
    </message>
    <message>
        <source>Проверка файлов записей</source>
        <translation>Check of call-record files</translation>
    </message>
    <message>
        <source>Файлов: %1, ошибок: %2</source>
        <translation>Files: %1, problems: %2</translation>
    </message>
    <message>
        <source>, повторов записей: %1</source>
        <translation>, repeated records: %1</translation>
    </message>
    <message>
        <source>Размер, байт</source>
        <translation>Size, bytes</translation>
    </message>
    <message>
        <source>Блоков</source>
        <translation>Blocks</translation>
    </message>
    <message>
        <source>Записей</source>
        <translation>Records</translation>
    </message>
    <message>
        <source>Хвост, байт</source>
        <translation>Trailing bytes</translation>
    </message>
    <message>
        <source>Пропущено (поле 1 = F)</source>
        <translation>Left out (field 1 = F)</translation>
    </message>
    <message>
        <source>Пустых</source>
        <translation>Empty</translation>
    </message>
    <message>
        <source>Ошибок</source>
        <translation>Problems</translation>
    </message>
    <message>
        <source>Записи по часам (поле 6)</source>
        <translation>Records by hour (field 6)</translation>
    </message>
    <message>
        <source>Ошибок не найдено.</source>
        <translation>No problems found.</translation>
    </message>
    <message>
        <source>Поле</source>
        <translation>Field</translation>
    </message>
    <message>
        <source>Ошибка</source>
        <translation>Problem</translation>
    </message>
    <message>
        <source>поле %1: </source>
        <translation>field %1: </translation>
    </message>
    <message>
        <source>По месту:</source>
        <translation>By position:</translation>
    </message>
    <message>
        <source>только в %1: блоки %2–%3</source>
        <translation>only in %1: blocks %2–%3</translation>
    </message>
    <message>
        <source>Только в %1 (по содержимому): %2</source>
        <translation>Only in %1 (by content): %2</translation>
    </message>
    <message>
        <source>Записи совпадают по месту.</source>
        <translation>The records are the same at the same positions.</translation>
    </message>
    <message>
        <source>Сравнение файлов записей</source>
        <translation>Comparison of call-record files</translation>
    </message>
    <message>
        <source>Изменённые записи по блокам</source>
        <translation>Changed records by block</translation>
    </message>
    <message>
        <source>По месту</source>
        <translation>By place</translation>
    </message>
    <message>
        <source>Все записи общих блоков совпадают.</source>
        <translation>All records of the common blocks are the same.</translation>
    </message>
    <message>
        <source>Мест только в A: %1, только в B: %2.</source>
        <translation>Slots only in A: %1, only in B: %2.</translation>
    </message>
    <message numerus="yes">
        <source>пропущено %n</source>
        <translation>
            <numerusform>%n left out</numerusform>
            <numerusform>%n left out</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>пустых %n</source>
        <translation>
            <numerusform>%n empty</numerusform>
            <numerusform>%n empty</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>ошибок %n</source>
        <translation>
            <numerusform>%n problem</numerusform>
            <numerusform>%n problems</numerusform>
        </translation>
    </message>
    <message>
        <source>Итого:</source>
        <translation>Total:</translation>
    </message>
    <message numerus="yes">
        <source>файлов %n</source>
        <translation>
            <numerusform>%n file</numerusform>
            <numerusform>%n files</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>записей %n</source>
        <translation>
            <numerusform>%n record</numerusform>
            <numerusform>%n records</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>с ошибками %n</source>
        <translation>
            <numerusform>%n file with problems</numerusform>
            <numerusform>%n files with problems</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>не прочитано %n</source>
        <translation>
            <numerusform>%n unread</numerusform>
            <numerusform>%n unread</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>повторов записей %n</source>
        <translation>
            <numerusform>%n repeated record</numerusform>
            <numerusform>%n repeated records</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n байт</source>
        <translation>
            <numerusform>%n byte</numerusform>
            <numerusform>%n bytes</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>блоков %n</source>
        <translation>
            <numerusform>%n block</numerusform>
            <numerusform>%n blocks</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>хвост %n байт</source>
        <translation>
            <numerusform>%n trailing byte</numerusform>
            <numerusform>%n trailing bytes</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Повторы записей: %n</source>
        <translation>
            <numerusform>Repeated records: %n</numerusform>
            <numerusform>Repeated records: %n</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>в %n местах</source>
        <translation>
            <numerusform>in %n place</numerusform>
            <numerusform>in %n places</numerusform>
        </translation>
    </message>
    <message>
        <source>только в %1: блок %2</source>
        <translation>only in %1: block %2</translation>
    </message>
    <message numerus="yes">
        <source>%n записей</source>
        <translation>
            <numerusform>%n record</numerusform>
            <numerusform>%n records</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>совпадают по месту %n</source>
        <translation>
            <numerusform>%n at the same position</numerusform>
            <numerusform>%n at the same position</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>изменены %n</source>
        <translation>
            <numerusform>%n changed</numerusform>
            <numerusform>%n changed</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>только в A %n</source>
        <translation>
            <numerusform>%n only in A</numerusform>
            <numerusform>%n only in A</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>только в B %n</source>
        <translation>
            <numerusform>%n only in B</numerusform>
            <numerusform>%n only in B</numerusform>
        </translation>
    </message>
    <message>
        <source>не хватило памяти</source>
        <translation>out of memory</translation>
    </message>
</context>
<context>
    <name>TOrvaloForm</name>
    <message>
        <source>Внимание !</source>
        <translation>Orvalo</translation>
    </message>
    <message>
        <source>Преобразование</source>
        <translation>Conversion</translation>
    </message>
    <message>
        <source> Тип входного файла </source>
        <translation> Input file type </translation>
    </message>
    <message>
        <source>Тип выходного файла</source>
        <translation>Output file type</translation>
    </message>
    <message>
        <source>Текстовый ASCII</source>
        <translation>ASCII text</translation>
    </message>
    <message>
        <source>Бинарный ASCII</source>
        <translation>Binary ASCII</translation>
    </message>
    <message>
        <source>Преобразовать</source>
        <translation>Convert</translation>
    </message>
    <message>
        <source>Входной файл </source>
        <translation>Input file </translation>
    </message>
    <message>
        <source>Просмотр файла</source>
        <translation>View file</translation>
    </message>
    <message>
        <source>Выходной файл </source>
        <translation>Output file </translation>
    </message>
    <message>
        <source>Форматировать</source>
        <translation>Formatted</translation>
    </message>
    <message>
        <source>Разделитель:</source>
        <translation>Separator:</translation>
    </message>
    <message>
        <source>Выборка</source>
        <translation>Query</translation>
    </message>
    <message>
        <source>Выход</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>Бинарный  ASCII</source>
        <translation>Binary ASCII</translation>
    </message>
    <message>
        <source>Бинарный EDCDIC</source>
        <translation>Binary EBCDIC</translation>
    </message>
    <message>
        <source>В данной версии не реализовано !</source>
        <translation>Not implemented in this version.</translation>
    </message>
    <message>
        <source>ТАВ</source>
        <translation>TAB</translation>
    </message>
    <message>
        <source>Остановить</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>Прекратить преобразование ?</source>
        <translation>Stop the conversion?</translation>
    </message>
    <message>
        <source>Вопрос</source>
        <translation>Question</translation>
    </message>
    <message>
        <source>info.txt</source>
        <translation>info_en.txt</translation>
    </message>
</context>
</TS>
