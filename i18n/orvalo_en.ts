<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_GB" sourcelanguage="ru_RU">
<context>
    <name>Dialogs</name>
    <message>
        <source>Только для чтения</source>
        <translation>Read only</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Страница %1 из %2</source>
        <translation>Page %1 of %2</translation>
    </message>
</context>
<context>
    <name>FormRules</name>
    <message>
        <source>Размер: %1 байт</source>
        <translation>Size: %1 bytes</translation>
    </message>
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
        <translation>Conversion finished.</translation>
    </message>
    <message>
        <source>Возникла ошибка или отказ от преобразования !</source>
        <translation>The conversion failed or was stopped.</translation>
    </message>
    <message>
        <source>Ошибок при преобразовании не обнаружено !</source>
        <translation>The conversion ran without errors.</translation>
    </message>
</context>
<context>
    <name>RecordChecks</name>
    <message>
        <source>непечатаемый байт %1</source>
        <translation>unprintable byte %1</translation>
    </message>
    <message>
        <source>допустимы только цифры и F</source>
        <translation>only digits and F are allowed</translation>
    </message>
    <message>
        <source>не дата: нужны четыре цифры ДДММ</source>
        <translation>not a date: four digits DDMM are needed</translation>
    </message>
    <message>
        <source>день вне 01–31</source>
        <translation>day outside 01–31</translation>
    </message>
    <message>
        <source>месяц вне 01–12</source>
        <translation>month outside 01–12</translation>
    </message>
    <message>
        <source>не время: нужны шесть цифр ЧЧММСС</source>
        <translation>not a time: six digits HHMMSS are needed</translation>
    </message>
    <message>
        <source>не длительность: нужны шесть цифр ЧЧММСС</source>
        <translation>not a duration: six digits HHMMSS are needed</translation>
    </message>
    <message>
        <source>часы вне 00–23</source>
        <translation>hours outside 00–23</translation>
    </message>
    <message>
        <source>минуты вне 00–59</source>
        <translation>minutes outside 00–59</translation>
    </message>
    <message>
        <source>секунды вне 00–59</source>
        <translation>seconds outside 00–59</translation>
    </message>
    <message>
        <source>заголовок: %1</source>
        <translation>header: %1</translation>
    </message>
</context>
<context>
    <name>RecordTable</name>
    <message>
        <source>Поле %1: %2</source>
        <translation>Field %1: %2</translation>
    </message>
</context>
<context>
    <name>TOrvaloForm</name>
    <message>
        <source>Внимание !</source>
        <translation>Attention</translation>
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
        <translation>Text ASCII</translation>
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
        <translation>Format</translation>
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
</context>
</TS>
