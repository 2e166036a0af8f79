// "EXBU" first occurs as the region of a Field (0x5B 0x81 ...), inside a method placed before the
// declaration, and only then in its OperationRegion declaration.
DefinitionBlock ("", "DSDT", 2, "BOARD ", "FWDREF  ", 1)
{
    Scope (\_SB)
    {
        Method (RDFL, 0, Serialized)
        {
            Field (\EXBU, AnyAcc, NoLock, Preserve)
            {
                FLD0, 8
            }
            Return (FLD0)
        }
    }
    OperationRegion (EXBU, SystemMemory, 0xFFFF0000, 0xAA55)
}
