<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_GB" sourcelanguage="ru_RU">
<context>
    <name>BookmarkDock</name>
    <message>
        <source>Закладки</source>
        <translation>Bookmarks</translation>
    </message>
    <message>
        <source>Смещение</source>
        <translation>Offset</translation>
    </message>
    <message>
        <source>Длина</source>
        <translation>Length</translation>
    </message>
    <message>
        <source>Метка</source>
        <translation>Label</translation>
    </message>
    <message>
        <source>Байты</source>
        <translation>Bytes</translation>
    </message>
    <message>
        <source>&amp;Переименовать...</source>
        <translation>&amp;Rename...</translation>
    </message>
    <message>
        <source>&amp;Удалить</source>
        <translation>&amp;Delete</translation>
    </message>
    <message>
        <source>Файл изменён после того, как закладки были сохранены: они могут указывать не на те байты.</source>
        <translation>The file has changed since the bookmarks were kept: they may point at the wrong bytes.</translation>
    </message>
    <message>
        <source>Удалены вместе со своими байтами: %1</source>
        <translation>Removed with their bytes: %1</translation>
    </message>
    <message>
        <source>Добавить закладку</source>
        <translation>Add Bookmark</translation>
    </message>
    <message>
        <source>Метка:</source>
        <translation>Label:</translation>
    </message>
    <message>
        <source>Закладка %1</source>
        <translation>Bookmark %1</translation>
    </message>
    <message>
        <source>Переименовать закладку</source>
        <translation>Rename Bookmark</translation>
    </message>
    <message>
        <source>Не удалось записать файл закладок.</source>
        <translation>The bookmark file could not be written.</translation>
    </message>
    <message>
        <source>Файл не является файлом закладок.</source>
        <translation>The file is not a bookmark file.</translation>
    </message>
    <message>
        <source>Закладок за концом документа пропущено: %1</source>
        <translation>Bookmarks past the end of the document skipped: %1</translation>
    </message>
    <message>
        <source>Экспорт закладок</source>
        <translation>Export Bookmarks</translation>
    </message>
    <message>
        <source>Не удаётся сохранить закладки в %1.</source>
        <translation>The bookmarks cannot be saved in %1.</translation>
    </message>
    <message>
        <source>Файл закладок не читался и сохранён как %1; начат новый.</source>
        <translation>The bookmark file could not be read and was kept as %1; a new one was begun.</translation>
    </message>
    <message numerus="yes">
        <source>Закладок с неверными значениями в файле состояния: %n; они пропущены.</source>
        <translation>
            <numerusform>%n bookmark of the state file had values of the wrong type and was left out.</numerusform>
            <numerusform>%n bookmarks of the state file had values of the wrong type and were left out.</numerusform>
        </translation>
    </message>
    <message>
        <source>Закладок больше нет</source>
        <translation>No more bookmarks</translation>
    </message>
</context>
<context>
    <name>BytevisProgram</name>
    <message>
        <source>Использование: bytevis [--] [FILE]
Шестнадцатеричный просмотр и редактор файлов. Открывает FILE, если он
указан, в окне; файл меняется только при сохранении.

  --lang ru|en         язык окна (по умолчанию - язык рабочего стола:
                       английский, если он стоит там раньше русского,
                       иначе русский)
  --help, --version    этот текст; версия
  --                   следующий аргумент - FILE, даже если он
                       совпадает с одним из параметров
</source>
        <translation>Usage: bytevis [--] [FILE]
A hexadecimal viewer and editor. Opens FILE, if given, in the
window; the file changes only when it is saved.

  --lang ru|en         the language of the window (default: the
                       desktop&apos;s: English when it comes before
                       Russian there, else Russian)
  --help, --version    this text; the version
  --                   the next argument is FILE, even when it
                       is one of the options
</translation>
    </message>
</context>
<context>
    <name>CallRecordCommands</name>
    <message>
        <source>Нет таблицы перекодировки: </source>
        <translation>No translation table: </translation>
    </message>
    <message>
        <source>EBCDIC - Символы</source>
        <translation>EBCDIC Characters</translation>
    </message>
    <message>
        <source>&amp;Записи</source>
        <translation>&amp;Records</translation>
    </message>
    <message>
        <source>&amp;Панель записи</source>
        <translation>Record &amp;Panel</translation>
    </message>
    <message>
        <source>&amp;Таблица записей</source>
        <translation>Record &amp;Table</translation>
    </message>
    <message>
        <source>&amp;Фильтр записей</source>
        <translation>Record &amp;Filter</translation>
    </message>
    <message>
        <source>&amp;Следующая запись</source>
        <translation>&amp;Next Record</translation>
    </message>
    <message>
        <source>П&amp;редыдущая запись</source>
        <translation>Pre&amp;vious Record</translation>
    </message>
    <message>
        <source>Следующий &amp;блок</source>
        <translation>Next &amp;Block</translation>
    </message>
    <message>
        <source>Пре&amp;дыдущий блок</source>
        <translation>Previous B&amp;lock</translation>
    </message>
    <message>
        <source>Перейти к &amp;записи...</source>
        <translation>Go to &amp;Record...</translation>
    </message>
    <message>
        <source>Перейти к записи...</source>
        <translation>Go to Record...</translation>
    </message>
    <message>
        <source>Номер записи (1 - %1):</source>
        <translation>Record number (1 - %1):</translation>
    </message>
    <message>
        <source>Нет записи с номером %1: в файле записи с 1 по %2</source>
        <translation>There is no record %1: the file has records 1 to %2</translation>
    </message>
</context>
<context>
    <name>CommandRules</name>
    <message>
        <source>Нет такого файла</source>
        <translation>No such file</translation>
    </message>
    <message>
        <source>Нет прав на чтение</source>
        <translation>No permission to read</translation>
    </message>
    <message>
        <source>Это не обычный файл</source>
        <translation>Not a regular file</translation>
    </message>
    <message>
        <source>Нет места на устройстве</source>
        <translation>No space left on the device</translation>
    </message>
    <message>
        <source>Файловая система только для чтения</source>
        <translation>The file system is read-only</translation>
    </message>
    <message>
        <source>Нет прав на запись</source>
        <translation>No permission to write</translation>
    </message>
    <message>
        <source>Превышена квота</source>
        <translation>Disk quota exceeded</translation>
    </message>
    <message>
        <source>Ошибка ввода-вывода</source>
        <translation>Input/output error</translation>
    </message>
    <message>
        <source>Файл с таким именем уже есть</source>
        <translation>A file of that name is there already</translation>
    </message>
    <message>
        <source>На месте файла стоит ссылка</source>
        <translation>A link stands in the file&apos;s place</translation>
    </message>
    <message>
        <source>Нет такого файла или папки</source>
        <translation>No such file or folder</translation>
    </message>
    <message>
        <source>Это папка</source>
        <translation>It is a folder</translation>
    </message>
    <message>
        <source>Слишком длинное имя</source>
        <translation>The name is too long</translation>
    </message>
    <message>
        <source>Файл слишком велик</source>
        <translation>The file is too large</translation>
    </message>
    <message>
        <source>Файл занят</source>
        <translation>The file is busy</translation>
    </message>
    <message>
        <source>Открыто слишком много файлов</source>
        <translation>Too many files are open</translation>
    </message>
    <message>
        <source>Не хватает памяти</source>
        <translation>Not enough memory</translation>
    </message>
</context>
<context>
    <name>CompareCommands</name>
    <message>
        <source> - сравнение с [</source>
        <translation> - compared with [</translation>
    </message>
    <message>
        <source>Различия не подсчитаны</source>
        <translation>Differences not counted</translation>
    </message>
    <message>
        <source>Различий больше нет</source>
        <translation>No more differences</translation>
    </message>
    <message numerus="yes">
        <source>Различий: %n байт</source>
        <translation>
            <numerusform>Differences: %n byte</numerusform>
            <numerusform>Differences: %n bytes</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>в %n местах</source>
        <translation>
            <numerusform>in %n place</numerusform>
            <numerusform>in %n places</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>DataInspector</name>
    <message>
        <source>Целое 8 бит со знаком</source>
        <translation>Signed 8-bit integer</translation>
    </message>
    <message>
        <source>Целое 8 бит без знака</source>
        <translation>Unsigned 8-bit integer</translation>
    </message>
    <message>
        <source>Целое 16 бит со знаком</source>
        <translation>Signed 16-bit integer</translation>
    </message>
    <message>
        <source>Целое 16 бит без знака</source>
        <translation>Unsigned 16-bit integer</translation>
    </message>
    <message>
        <source>Целое 32 бита со знаком</source>
        <translation>Signed 32-bit integer</translation>
    </message>
    <message>
        <source>Целое 32 бита без знака</source>
        <translation>Unsigned 32-bit integer</translation>
    </message>
    <message>
        <source>Целое 64 бита со знаком</source>
        <translation>Signed 64-bit integer</translation>
    </message>
    <message>
        <source>Целое 64 бита без знака</source>
        <translation>Unsigned 64-bit integer</translation>
    </message>
    <message>
        <source>Вещественное 32 бита</source>
        <translation>32-bit floating point</translation>
    </message>
    <message>
        <source>Вещественное 64 бита</source>
        <translation>64-bit floating point</translation>
    </message>
    <message>
        <source>Двоичное</source>
        <translation>Binary</translation>
    </message>
    <message>
        <source>Восьмеричное</source>
        <translation>Octal</translation>
    </message>
    <message>
        <source>Символ</source>
        <translation>Character</translation>
    </message>
    <message>
        <source>Текст</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>Зонное десятичное</source>
        <translation>Zoned decimal</translation>
    </message>
    <message>
        <source>Упакованное десятичное</source>
        <translation>Packed decimal</translation>
    </message>
    <message>
        <source>Дата записи ДД/ММ</source>
        <translation>Record date DD/MM</translation>
    </message>
    <message>
        <source>Время записи ЧЧ:ММ:СС</source>
        <translation>Record time HH:MM:SS</translation>
    </message>
    <message>
        <source>Время Unix 32 бита (UTC)</source>
        <translation>Unix time, 32 bits (UTC)</translation>
    </message>
    <message>
        <source>Время Unix 64 бита (UTC)</source>
        <translation>Unix time, 64 bits (UTC)</translation>
    </message>
    <message>
        <source>Инспектор данных</source>
        <translation>Data Inspector</translation>
    </message>
    <message>
        <source>Порядок &amp;байтов:</source>
        <translation>&amp;Byte order:</translation>
    </message>
    <message>
        <source>Младший байт первым</source>
        <translation>Little-endian (low byte first)</translation>
    </message>
    <message>
        <source>Старший байт первым</source>
        <translation>Big-endian (high byte first)</translation>
    </message>
    <message>
        <source>Вид</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Значение</source>
        <translation>Value</translation>
    </message>
    <message>
        <source>Документ открыт только для чтения.</source>
        <translation>The document is open read-only.</translation>
    </message>
    <message>
        <source>Значение записано неверно.</source>
        <translation>The value is not written correctly.</translation>
    </message>
    <message>
        <source>Значение вне допустимых пределов.</source>
        <translation>The value is out of range.</translation>
    </message>
    <message>
        <source>Значение не умещается до конца документа.</source>
        <translation>The value does not fit before the end of the document.</translation>
    </message>
</context>
<context>
    <name>DocumentWatch</name>
    <message>
        <source>Файл изменён другой программой. Загрузить заново?</source>
        <translation>The file was changed by another program. Load it again?</translation>
    </message>
    <message>
        <source>Файл изменён другой программой. Изменения в окне не записаны.</source>
        <translation>The file was changed by another program. The changes in the window are not saved.</translation>
    </message>
    <message>
        <source>Файл удалён или переименован другой программой.</source>
        <translation>The file was deleted or renamed by another program.</translation>
    </message>
    <message>
        <source>Файл на диске изменён другой программой после загрузки. Всё равно записать?</source>
        <translation>The file on disk was changed by another program after it was loaded. Save anyway?</translation>
    </message>
    <message>
        <source>Файл изменён другой программой после загрузки: байты, которых вы не меняли, теперь читаются из его новой версии. Всё равно продолжить?</source>
        <translation>Another program changed the file after it was opened: the bytes you did not change now read as that program left them. Go on anyway?</translation>
    </message>
    <message>
        <source>Файл изменён другой программой после загрузки и стал короче: байтов, которых вы не меняли, в нём больше нет. Загрузите файл заново.</source>
        <translation>Another program cut the file short after it was opened: bytes you did not change are no longer there. Open the file again.</translation>
    </message>
</context>
<context>
    <name>EditorTools</name>
    <message>
        <source>Найти вс&amp;е</source>
        <translation>Fin&amp;d All</translation>
    </message>
    <message>
        <source>Замени&amp;ть...</source>
        <translation>R&amp;eplace...</translation>
    </message>
    <message>
        <source>С&amp;ервис</source>
        <translation>&amp;Tools</translation>
    </message>
    <message>
        <source>&amp;Инспектор данных</source>
        <translation>&amp;Data Inspector</translation>
    </message>
    <message>
        <source>&amp;Найденное</source>
        <translation>&amp;Search Results</translation>
    </message>
    <message>
        <source>&amp;Контрольные суммы</source>
        <translation>&amp;Checksums</translation>
    </message>
    <message>
        <source>За&amp;полнить...</source>
        <translation>&amp;Fill...</translation>
    </message>
    <message>
        <source>Не удалось прочитать данные документа.</source>
        <translation>The document&apos;s data could not be read.</translation>
    </message>
    <message>
        <source>Контрольные суммы</source>
        <translation>Checksums</translation>
    </message>
    <message numerus="yes">
        <source>Выделение: %n байт</source>
        <translation>
            <numerusform>Selection: %n byte</numerusform>
            <numerusform>Selection: %n bytes</numerusform>
        </translation>
    </message>
    <message>
        <source>, со смещения %1</source>
        <translation>, from offset %1</translation>
    </message>
    <message numerus="yes">
        <source>Весь документ: %n байт</source>
        <translation>
            <numerusform>Whole document: %n byte</numerusform>
            <numerusform>Whole document: %n bytes</numerusform>
        </translation>
    </message>
    <message>
        <source>Документ открыт только для чтения.</source>
        <translation>The document is open read-only.</translation>
    </message>
    <message>
        <source>Заполнить</source>
        <translation>Fill</translation>
    </message>
    <message>
        <source>Выделите байты, которые нужно заполнить.</source>
        <translation>Select the bytes to fill.</translation>
    </message>
    <message>
        <source>Образец задан неверно: нужны пары шестнадцатеричных цифр, например 4D 5A.</source>
        <translation>The pattern is not valid: it takes pairs of hexadecimal digits, such as 4D 5A.</translation>
    </message>
    <message>
        <source>Заменить</source>
        <translation>Replace</translation>
    </message>
    <message>
        <source>Совпадений больше %1: замените их по частям.</source>
        <translation>There are more than %1 matches: replace them part by part.</translation>
    </message>
    <message>
        <source>Данные не найдены.</source>
        <translation>Data not found.</translation>
    </message>
    <message numerus="yes">
        <source>Заменено совпадений: %n</source>
        <translation>
            <numerusform>%n match replaced</numerusform>
            <numerusform>%n matches replaced</numerusform>
        </translation>
    </message>
    <message>
        <source>Не задано, что искать.</source>
        <translation>Nothing to search for was given.</translation>
    </message>
    <message>
        <source>Замена задана неверно: нужны пары шестнадцатеричных цифр, например 4D 5A.</source>
        <translation>The replacement is not valid: it takes pairs of hexadecimal digits, such as 4D 5A.</translation>
    </message>
    <message>
        <source>&amp;Закладки</source>
        <translation>&amp;Bookmarks</translation>
    </message>
    <message>
        <source>&amp;Добавить закладку</source>
        <translation>&amp;Add Bookmark</translation>
    </message>
    <message>
        <source>Следующая закладка</source>
        <translation>Next Bookmark</translation>
    </message>
    <message>
        <source>Предыдущая закладка</source>
        <translation>Previous Bookmark</translation>
    </message>
    <message>
        <source>&amp;Экспорт закладок...</source>
        <translation>&amp;Export Bookmarks...</translation>
    </message>
    <message>
        <source>И&amp;мпорт закладок...</source>
        <translation>I&amp;mport Bookmarks...</translation>
    </message>
</context>
<context>
    <name>HitList</name>
    <message>
        <source>Смещение</source>
        <translation>Offset</translation>
    </message>
    <message>
        <source>Байты</source>
        <translation>Bytes</translation>
    </message>
    <message>
        <source>Найденное</source>
        <translation>Search Results</translation>
    </message>
    <message numerus="yes">
        <source>Найдено: %n</source>
        <translation>
            <numerusform>Found: %n</numerusform>
            <numerusform>Found: %n</numerusform>
        </translation>
    </message>
    <message>
        <source>(в списке первые %1)</source>
        <translation>(the first %1 listed)</translation>
    </message>
</context>
<context>
    <name>Printing</name>
    <message>
        <source>Страница </source>
        <translation>Page </translation>
    </message>
</context>
<context>
    <name>ProgressRunner</name>
    <message>
        <source>Открытие файла</source>
        <translation>Opening the file</translation>
    </message>
    <message>
        <source>Запись файла</source>
        <translation>Saving the file</translation>
    </message>
    <message>
        <source>Перемещение данных</source>
        <translation>Moving data</translation>
    </message>
    <message>
        <source>Поиск</source>
        <translation>Searching</translation>
    </message>
    <message>
        <source>Сортировка</source>
        <translation>Sorting</translation>
    </message>
    <message>
        <source>Вычисление</source>
        <translation>Computing</translation>
    </message>
</context>
<context>
    <name>RecordTable</name>
    <message>
        <source>Показывать записи, которые не выводятся (поле 1 = F)</source>
        <translation>Show the records the converter leaves out (field 1 = F)</translation>
    </message>
</context>
<context>
    <name>RecordViews</name>
    <message>
        <source>Запись</source>
        <translation>Record</translation>
    </message>
    <message>
        <source>Поля записи</source>
        <translation>Record fields</translation>
    </message>
    <message>
        <source>Поле</source>
        <translation>Field</translation>
    </message>
    <message>
        <source>Смещение</source>
        <translation>Offset</translation>
    </message>
    <message>
        <source>Длина</source>
        <translation>Length</translation>
    </message>
    <message>
        <source>Байты</source>
        <translation>Bytes</translation>
    </message>
    <message>
        <source>Символы</source>
        <translation>Characters</translation>
    </message>
    <message>
        <source>Вывод</source>
        <translation>Output</translation>
    </message>
    <message>
        <source>Второй файл</source>
        <translation>Second file</translation>
    </message>
    <message>
        <source>Строка записи</source>
        <translation>Record line</translation>
    </message>
    <message>
        <source>Вне блоков</source>
        <translation>Trailing bytes</translation>
    </message>
    <message>
        <source>Блок %1 из %2, заголовок</source>
        <translation>Block %1 of %2, header</translation>
    </message>
    <message>
        <source>Блок %1 из %2, запись %3 из %4</source>
        <translation>Block %1 of %2, record %3 of %4</translation>
    </message>
    <message>
        <source>Заголовок: </source>
        <translation>Header: </translation>
    </message>
    <message>
        <source>Поле %1: %2</source>
        <translation>Field %1: %2</translation>
    </message>
    <message>
        <source>Запись пропускается (поле 1 = F)</source>
        <translation>The record is left out (field 1 = F)</translation>
    </message>
    <message>
        <source>Таблица записей</source>
        <translation>Record Table</translation>
    </message>
    <message>
        <source>Блок</source>
        <translation>Block</translation>
    </message>
    <message>
        <source>Проблемы</source>
        <translation>Problems</translation>
    </message>
    <message>
        <source>Найти в записях</source>
        <translation>Find in records</translation>
    </message>
    <message>
        <source>Где искать</source>
        <translation>Where to look</translation>
    </message>
    <message>
        <source>Все поля</source>
        <translation>All fields</translation>
    </message>
    <message>
        <source>Поле %1</source>
        <translation>Field %1</translation>
    </message>
    <message>
        <source>ДД/ММ</source>
        <translation>DD/MM</translation>
    </message>
    <message>
        <source>Дата </source>
        <translation>Date </translation>
    </message>
    <message>
        <source>с</source>
        <translation>from</translation>
    </message>
    <message>
        <source>по</source>
        <translation>to</translation>
    </message>
    <message>
        <source>Только с ошибками</source>
        <translation>Only with problems</translation>
    </message>
    <message>
        <source>Применить</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>Сбросить</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>Пропускаемые</source>
        <translation>Left out</translation>
    </message>
    <message>
        <source>Сохранить строки как...</source>
        <translation>Save Rows As...</translation>
    </message>
    <message>
        <source>Нет целых блоков</source>
        <translation>No whole blocks</translation>
    </message>
    <message>
        <source>Дата &quot;%1&quot;: нужно ДД/ММ</source>
        <translation>Date &quot;%1&quot;: DD/MM is needed</translation>
    </message>
    <message>
        <source>Не могу записать файл<byte value="xd"/>
</source>
        <translation>Cannot write the file<byte value="xd"/>
</translation>
    </message>
    <message numerus="yes">
        <source>Показано %1 из %n записей</source>
        <translation>
            <numerusform>Showing %1 of %n record</numerusform>
            <numerusform>Showing %1 of %n records</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>; после последнего целого блока %n байт</source>
        <translation>
            <numerusform>; %n trailing byte</numerusform>
            <numerusform>; %n trailing bytes</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>TAboutForm</name>
    <message>
        <source>Шестнадцатеричный редактор файлов Bytevis</source>
        <translation>Bytevis hexadecimal file editor</translation>
    </message>
    <message>
        <source>Поддержка: отдел АСР</source>
        <translation>Support: billing systems department</translation>
    </message>
    <message>
        <source>© 2026, группа Bytevis</source>
        <translation>© 2026, the Bytevis group</translation>
    </message>
</context>
<context>
    <name>TBytevis</name>
    <message>
        <source>Cu&amp;t</source>
        <translation>Cu&amp;t</translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation>&amp;Copy</translation>
    </message>
    <message>
        <source>&amp;Paste</source>
        <translation>&amp;Paste</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Select All</source>
        <translation>Select All</translation>
    </message>
</context>
<context>
    <name>TFindForm</name>
    <message>
        <source>Редактор данных для поиска</source>
        <translation>Find Data</translation>
    </message>
    <message>
        <source>Ввод</source>
        <translation>Find</translation>
    </message>
    <message>
        <source>Выбор объекта поиска</source>
        <translation>Search for</translation>
    </message>
    <message>
        <source>Строка</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>Код</source>
        <translation>Hexadecimal</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Прописные и строчные</source>
        <translation>Case</translation>
    </message>
    <message>
        <source>Прописные и строчные буквы различать</source>
        <translation>Match case</translation>
    </message>
</context>
<context>
    <name>TForm1</name>
    <message>
        <source>Открыть</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>Сохранить</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Печать</source>
        <translation>Print</translation>
    </message>
    <message>
        <source>Найти</source>
        <translation>Find</translation>
    </message>
    <message>
        <source>Найти еще раз</source>
        <translation>Find Again</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Undo</translation>
    </message>
    <message>
        <source>Шаг назад</source>
        <translation>Step Back</translation>
    </message>
    <message>
        <source>Шаг в перед</source>
        <translation>Step Forward</translation>
    </message>
    <message>
        <source>Повторить</source>
        <translation>Redo</translation>
    </message>
    <message>
        <source>Смещение : %1</source>
        <translation>Offset: %1</translation>
    </message>
    <message>
        <source>&amp;Файлы</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>&amp;Новый</source>
        <translation>&amp;New</translation>
    </message>
    <message>
        <source>&amp;Открыть</source>
        <translation>&amp;Open</translation>
    </message>
    <message>
        <source>&amp;Сохранить</source>
        <translation>&amp;Save</translation>
    </message>
    <message>
        <source>Записать &amp;как</source>
        <translation>Save &amp;As</translation>
    </message>
    <message>
        <source>Закончить сравнение</source>
        <translation>End Comparison</translation>
    </message>
    <message>
        <source>&amp;Печать</source>
        <translation>&amp;Print</translation>
    </message>
    <message>
        <source>П&amp;росмотр страницы</source>
        <translation>Print Pre&amp;view</translation>
    </message>
    <message>
        <source>&amp;Выход</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>&amp;Редактирование</source>
        <translation>&amp;Edit</translation>
    </message>
    <message>
        <source>&amp;Отмена </source>
        <translation>&amp;Undo</translation>
    </message>
    <message>
        <source>&amp;Вырезать</source>
        <translation>Cu&amp;t</translation>
    </message>
    <message>
        <source>&amp;Копировать</source>
        <translation>&amp;Copy</translation>
    </message>
    <message>
        <source>В&amp;ставить</source>
        <translation>&amp;Paste</translation>
    </message>
    <message>
        <source>&amp;Перейти по адресу...</source>
        <translation>&amp;Go to Address...</translation>
    </message>
    <message>
        <source>С&amp;местить</source>
        <translation>&amp;Step</translation>
    </message>
    <message>
        <source> &amp;На байт: 256</source>
        <translation> Step &amp;Size, bytes: 256</translation>
    </message>
    <message>
        <source>Шаг &amp;вперед</source>
        <translation>Step &amp;Forward</translation>
    </message>
    <message>
        <source>Шаг на&amp;зад</source>
        <translation>Step &amp;Back</translation>
    </message>
    <message>
        <source>&amp;Найти</source>
        <translation>&amp;Find</translation>
    </message>
    <message>
        <source>Н&amp;айти еще раз</source>
        <translation>Find &amp;Again</translation>
    </message>
    <message>
        <source>Следующее различие</source>
        <translation>Next Difference</translation>
    </message>
    <message>
        <source>Предыдущее различие</source>
        <translation>Previous Difference</translation>
    </message>
    <message>
        <source>Ка&amp;лькулятор</source>
        <translation>Ca&amp;lculator</translation>
    </message>
    <message>
        <source>&amp;Параметры просмотра</source>
        <translation>&amp;View</translation>
    </message>
    <message>
        <source>Размер строки</source>
        <translation>Line Size</translation>
    </message>
    <message>
        <source>16 Байт</source>
        <translation>16 Bytes</translation>
    </message>
    <message>
        <source>32 Байта</source>
        <translation>32 Bytes</translation>
    </message>
    <message>
        <source>64 Байта</source>
        <translation>64 Bytes</translation>
    </message>
    <message>
        <source>Группировать</source>
        <translation>Grouping</translation>
    </message>
    <message>
        <source>Байты</source>
        <translation>Bytes</translation>
    </message>
    <message>
        <source>Слово</source>
        <translation>Word</translation>
    </message>
    <message>
        <source>Двойное слово</source>
        <translation>Double Word</translation>
    </message>
    <message>
        <source>Форма курсора</source>
        <translation>Caret Shape</translation>
    </message>
    <message>
        <source>На весь символ</source>
        <translation>Full Character</translation>
    </message>
    <message>
        <source>Линия слева</source>
        <translation>Line at Left</translation>
    </message>
    <message>
        <source>Линия под символом</source>
        <translation>Line Underneath</translation>
    </message>
    <message>
        <source>Смещение в окне</source>
        <translation>Offsets</translation>
    </message>
    <message>
        <source>В hex - виде</source>
        <translation>Hexadecimal</translation>
    </message>
    <message>
        <source>В dec - виде</source>
        <translation>Decimal</translation>
    </message>
    <message>
        <source>Не показывать</source>
        <translation>Hidden</translation>
    </message>
    <message>
        <source>OEM - &amp;Символы</source>
        <translation>OEM &amp;Characters</translation>
    </message>
    <message>
        <source>&amp;Отступ в пробел</source>
        <translation>Space &amp;Markers</translation>
    </message>
    <message>
        <source>Сохранять изменения на месте</source>
        <translation>Save Changes in Place</translation>
    </message>
    <message>
        <source>Записывать в файл только изменённые байты, через журнал; резервная копия при этом не создаётся</source>
        <translation>Write only the changed bytes to the file, through a journal; no backup is made</translation>
    </message>
    <message>
        <source>Выделено : %1 - %2</source>
        <translation>Selected: %1 - %2</translation>
    </message>
    <message>
        <source>Ч</source>
        <translation>R</translation>
    </message>
    <message>
        <source>Размер файла : %1</source>
        <translation>File size: %1</translation>
    </message>
    <message>
        <source>Редактируемый файл - [</source>
        <translation>Bytevis - [</translation>
    </message>
    <message>
        <source>Шаг на, байт : %1</source>
        <translation>Step, bytes: %1</translation>
    </message>
    <message>
        <source>Найден журнал незавершённого сохранения. Восстановить файл?</source>
        <translation>A journal of an unfinished save was found. Restore the file?</translation>
    </message>
    <message>
        <source>Файл <byte value="xd"/>
</source>
        <translation>The file<byte value="xd"/>
</translation>
    </message>
    <message>
        <source> был изменен, сохранить?</source>
        <translation> has unsaved changes. Save them?</translation>
    </message>
    <message>
        <source>Не могу записать файл<byte value="xd"/>
</source>
        <translation>Cannot write the file<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>Перейти по адресу...</source>
        <translation>Go to Address...</translation>
    </message>
    <message>
        <source>Редактор смещения на шаг</source>
        <translation>Step Size</translation>
    </message>
    <message>
        <source>Новое смещение шага, байт ($ - HEX):</source>
        <translation>New step, bytes ($ - HEX):</translation>
    </message>
    <message>
        <source>Данные не найдены.</source>
        <translation>Data not found.</translation>
    </message>
    <message>
        <source>Печать в файл PDF</source>
        <translation>Print to a PDF File</translation>
    </message>
    <message>
        <source>Страница слишком мала: на ней не помещается ни одной строки</source>
        <translation>The page is too small: not one line fits on it</translation>
    </message>
    <message>
        <source>Файл записан, но список прав доступа (ACL) прежнего файла сохранить не удалось.</source>
        <translation>The file is saved, but the access control list (ACL) of the old file could not be kept.</translation>
    </message>
    <message>
        <source>Ср&amp;авнить с файлом...</source>
        <translation>Co&amp;mpare with File...</translation>
    </message>
    <message>
        <source>С&amp;войства принтера</source>
        <translation>P&amp;rinter Setup</translation>
    </message>
    <message>
        <source>&amp;Сетка</source>
        <translation>&amp;Grid</translation>
    </message>
    <message>
        <source>&amp;Информация</source>
        <comment>menu</comment>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>&amp;Информация</source>
        <comment>menu item</comment>
        <translation>&amp;About Bytevis...</translation>
    </message>
    <message>
        <source>Save as</source>
        <translation>Save As</translation>
    </message>
    <message>
        <source>Open file</source>
        <translation>Open File</translation>
    </message>
</context>
<context>
    <name>THexCalc</name>
    <message>
        <source>Калькулятор Hex, Oct, Bin, Dec форматов</source>
        <translation>Hex, Oct, Bin, Dec Calculator</translation>
    </message>
    <message>
        <source>Формат представления числа</source>
        <translation>Number format</translation>
    </message>
    <message>
        <source>Сброс</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>Закрыть</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>На ноль делить нельзя !!!</source>
        <translation>Cannot divide by zero!</translation>
    </message>
</context>
<context>
    <name>TPreviewForm</name>
    <message>
        <source>Просмотр страницы</source>
        <translation>Print Preview</translation>
    </message>
</context>
<context>
    <name>ToolDialogs</name>
    <message>
        <source>Вид</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>&amp;Строка</source>
        <translation>&amp;String</translation>
    </message>
    <message>
        <source>&amp;Код</source>
        <translation>&amp;Code</translation>
    </message>
    <message>
        <source>Контрольные суммы</source>
        <translation>Checksums</translation>
    </message>
    <message>
        <source>Копировать</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>&amp;Вычислить</source>
        <translation>C&amp;ompute</translation>
    </message>
    <message>
        <source>&amp;Закрыть</source>
        <translation>C&amp;lose</translation>
    </message>
    <message>
        <source>Заполнить</source>
        <translation>Fill</translation>
    </message>
    <message>
        <source>&amp;Образец:</source>
        <translation>&amp;Pattern:</translation>
    </message>
    <message>
        <source>&amp;Заполнить</source>
        <translation>&amp;Fill</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Заменить</source>
        <translation>Replace</translation>
    </message>
    <message>
        <source>&amp;Найти:</source>
        <translation>&amp;Find:</translation>
    </message>
    <message>
        <source>За&amp;менить на:</source>
        <translation>Replace &amp;with:</translation>
    </message>
    <message>
        <source>&amp;Прописные и строчные буквы различать</source>
        <translation>&amp;Match case</translation>
    </message>
    <message>
        <source>&amp;Заменить</source>
        <translation>&amp;Replace</translation>
    </message>
    <message>
        <source>Заменить &amp;все</source>
        <translation>Replace &amp;All</translation>
    </message>
</context>
</TS>
