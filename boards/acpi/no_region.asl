// No "EXBU" anywhere: a region of another name only.
DefinitionBlock ("", "DSDT", 2, "BOARD ", "NOREGION", 1)
{
    OperationRegion (EXBV, SystemMemory, 0xFFFF0000, 0xAA55)
}
