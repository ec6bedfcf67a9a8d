ALTER TABLE TASKS ADD REPEATRULE BLOB SUB_TYPE 1;
COMMIT;
CREATE OR ALTER VIEW TASKEDITVIEW AS select * from TASKS where (Status=0 and (ReadAccess=-1 or bin_and(ReadAccess,(select ReadAccessMask from Users where Name=USER))<>0)) or idEditor=(select idUser from Users where Name=USER) or (select FullAccess from Users where Name=USER)=1;
COMMIT;
CREATE OR ALTER VIEW TASKFULLVIEW AS
select T.*,U.TaskIndex,R.idReminder,R.RemShowTime ShowTime,R.SoundType,R.SoundFile,R.MessageType,R.MessageText,R.RunProgram
from TASKEDITVIEW T left join TASKUSERDATAVIEW U on U.idTask=T.idTask left join REMINDERFULLVIEW R on R.idTask=T.idTask and R.ItemType=3 and (R.Status is null or R.Status<>2);
COMMIT;
update DBParams set DBSubVersion=5;
